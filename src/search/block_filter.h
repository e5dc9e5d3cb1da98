#pragma once
// The filter over a block of whole lines at a time, deciding each line's fate as line_fate.h
// says. Where the conditions can be tested byte by byte, each operand is searched across the
// whole block first and only the lines around its occurrences are looked at one by one; the
// lines between them are counted, not visited, and kept stretches whose line ends are already
// those of the output are written as they stand. A pattern is searched for by its needles, and
// each line around their occurrences is confirmed. A row that cannot be searched so, and every
// row in a line that holds a character folding into an operand, is confirmed line by line.

#include "search/byte_search.h"
#include "search/case_folding.h"
#include "search/conditions.h"
#include "search/line_fate.h"
#include "text/line_ends.h"
#include "text/output_pieces.h"
#include "text/run_counts.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievix::filter {

// How much of the start of the input a BlockFilter is given to count its bytes in.
inline constexpr std::size_t kSampleSize = std::size_t{64} << 10;

class BlockFilter {
 public:
  // lineEnds is Cr or Lf, decided already. The byte counts of sample (the start of the input)
  // choose what each search looks for first.
  BlockFilter(const ConditionSet& conditions, const CaseFolding& folding, LineEnds lineEnds,
              const char* sampleBegin, const char* sampleEnd);
  ~BlockFilter();

  // Whether the conditions take the line-by-line test all through (operands that cannot be
  // compared byte by byte): then filtering costs more than reading, and more threads pay.
  static bool TestsLineByLine(const ConditionSet& conditions, const CaseFolding& folding);
  BlockFilter(const BlockFilter&) = delete;
  BlockFilter& operator=(const BlockFilter&) = delete;

  // Filters [begin, end): whole lines, each ended by a terminator but, at the end of the
  // input, perhaps the last. Kept lines are added to output with the output's line end, as
  // pieces of the block where they can be; the counts grow by the block's lines.
  void Filter(const char* begin, const char* end, OutputPieces& output, RunCounts& counts);

 private:
  struct Row;
  class Block;
  using Span = LineSpan;

  BlockFilter(const ConditionSet& conditions, const CaseFolding& folding, LineEnds lineEnds,
              const InputSample& sample);
  void FilterLineByLine(const Block& block, OutputPieces& output, RunCounts& counts);
  void FilterBySearching(const Block& block, OutputPieces& output, RunCounts& counts);
  void SearchPattern(Row& row);
  void FindMoreNeedles(Row& row, const char* begin, const char* end) const;
  static std::size_t NeedleSize(const Row& row, std::size_t occurrence);
  static void Forget(Row& row);  // the occurrences of the block before
  static bool HitAmongOccurrences(Row& row, const Span& line);
  bool NextHitLine(Row& row, const Block& block, const char* from, Span& line) const;

  LineEndRule rule_;
  char lineEnd_;  // the byte that every line end holds: CR or LF
  // The output's line end: a string literal, so that pieces of the output can point to it
  // after this filter is gone.
  std::string_view terminator_;
  LineFate fate_;
  std::array<std::unique_ptr<Row>, 2> rows_;  // the rows whose test changes a line's fate
  // The rows searched across a block: the first in the pass that counts its lines.
  std::vector<Row*> searched_;
  bool constantFate_ = false;
  bool exactOnly_ = false;        // some row cannot be searched for: every line is confirmed
  bool candidateRows_ = false;    // some row is a pattern searched across a block by RE2
  std::string foreignLeadBytes_;  // a line holding any of them is confirmed
};

}  // namespace sievix::filter
