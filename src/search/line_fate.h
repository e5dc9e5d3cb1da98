#pragma once
// What decides a line's fate, said once: whether the line meets each condition row's positive
// test (it contains, or equals, the row's operand, compared as the case flag says), and the
// table that turns those two answers into kept or removed by the operators and the joiner.
// Two roles use it. The block search finds a row's occurrences across a block of many lines
// and reads the answers from them (block_filter.h); otherwise a row is confirmed in one line
// on its own (RowTest::MetBy), as TestLine does.

#include "search/byte_search.h"
#include "search/case_folding.h"
#include "search/compared_text.h"
#include "search/conditions.h"
#include "search/pattern_search.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievix::filter {

// A row's answer, from whether the line meets its positive test.
bool RowAnswer(ConditionOperator op, bool met);

// One row's positive test.
class RowTest {
 public:
  // The sample, if any, tells the byte search which of the operand's bytes are rare.
  RowTest(const ConditionRow& row, bool caseSensitive, const CaseFolding& folding,
          const InputSample* sample = nullptr);
  RowTest(const RowTest&) = delete;
  RowTest& operator=(const RowTest&) = delete;

  // The whole line, not a part of it.
  bool Equal() const { return equal_; }

  // A pattern row's pattern; null for a text row.
  LinePattern* Pattern() { return pattern_.get(); }

  // The search for the operand's bytes, when every match of them is a match of whole
  // characters (in lines that hold none of ForeignLeadBytes()); null otherwise, for an empty
  // operand and for a pattern.
  const ByteSearcher* Bytewise() const { return bytewise_ ? &*searcher_ : nullptr; }

  // Lead bytes of the characters outside ASCII whose upper-case form is one of the operand's
  // bytes (see CaseFolding::LeadBytesFoldingInto): a line that holds one takes the exact way.
  const std::string& ForeignLeadBytes() const { return foreignLeadBytes_; }

  // Whether the line meets the test, on its own.
  bool MetBy(std::string_view line);

  // The same for a line that holds none of ForeignLeadBytes(); only when Bytewise().
  bool MetBytewise(std::string_view line) const;

 private:
  // Upper-cases the line (unless case counts) into line_, with where its characters start
  // when the operand is not valid text and the search must check them.
  void PrepareLine(std::string_view line);

  bool equal_;
  bool caseSensitive_;
  const CaseFolding& folding_;
  ComparedText operand_;  // as compared: upper-cased unless case counts
  bool bytewise_ = false;
  // On the line's bytes through the byte table when bytewise_, else on the prepared line.
  std::optional<ByteSearcher> searcher_;
  std::string foreignLeadBytes_;
  bool needsFoldOutsideAscii_ = false;    // only a line that may fold outside ASCII can meet it
  bool operandIsValid_ = false;           // every byte of the operand belongs to a whole character
  ComparedText line_;                     // reused for every line prepared
  std::vector<const char*> occurrences_;  // likewise, for the search of whole characters
  std::unique_ptr<LinePattern> pattern_;
};

class LineFate {
 public:
  LineFate(const ConditionSet& conditions, const CaseFolding& folding,
           const InputSample* sample = nullptr);

  // Whether each row's answer can change a line's fate. Row 1 takes part as
  // SecondRowTakesPart says; a row without an operator never passes, whatever the line.
  static std::array<bool, 2> RowsThatMatter(const ConditionSet& conditions);

  // Kept or removed, by whether the line meets row 0's and row 1's positive test.
  bool Kept(bool met0, bool met1) const { return keep_[(met0 ? 1 : 0) + (met1 ? 2 : 0)]; }

  // The test of a row that matters; null for one that does not.
  RowTest* Row(std::size_t index) { return rows_[index] ? &*rows_[index] : nullptr; }

  // The line's fate, each row that matters confirmed in the line on its own.
  bool Keep(std::string_view line);

 private:
  std::array<bool, 4> keep_{};
  std::array<std::optional<RowTest>, 2> rows_;
};

}  // namespace sievix::filter
