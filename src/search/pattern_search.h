#pragma once
// A pattern condition: a regular expression in RE2's syntax, matched against each line on its
// own as if the line were the whole text (a match never reaches past the line's content, ^ and $
// stand at its ends), in time linear in the line whatever the pattern: RE2 runs automata, never
// backtracks. For the block search a pattern also names literal texts (needles) of which every
// line it matches holds one, found from RE2's own analysis of the pattern, so that a block is
// searched for them first with the same vector scan as a text condition and the pattern is run
// only on the lines around their occurrences.

#include "search/byte_search.h"
#include "search/case_folding.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace sievix::filter {

// The pattern in UTF-8, from the same pattern written in a single-byte encoding: each byte is
// the character it stands for there, a byte that stands for none a character of its own (as in
// the text, see LinePattern).
std::string PatternInUtf8(std::string_view pattern, const ByteCharacters& characters);

// Why RE2 refuses the pattern (UTF-8), in its own words: a syntax it does not have (such as
// back-references, which no automaton can match) or a pattern too large for its limits; nothing
// when it compiles.
std::optional<std::string> PatternProblem(std::string_view pattern, bool caseSensitive);

class LinePattern {
 public:
  // pattern: UTF-8, one that PatternProblem accepts (else no line matches). characters: null for
  // UTF-8 text (and UTF-16, which the input stage decodes to it); for single-byte text what its
  // bytes stand for. The sample, if any, tells which needles are rare in the input.
  LinePattern(std::string_view pattern, bool caseSensitive, const ByteCharacters* characters,
              const InputSample* sample = nullptr);
  ~LinePattern();
  LinePattern(const LinePattern&) = delete;
  LinePattern& operator=(const LinePattern&) = delete;

  // Whether the pattern matches somewhere in the line (its content, without the line end).
  bool Matches(std::string_view line);

  // The searches for the needles: a line that holds none of them, and none of ForeignBytes(),
  // cannot match. Empty when the pattern has no needles worth searching for (it may match any
  // line): then every line is matched on its own.
  const std::vector<std::unique_ptr<ByteSearcher>>& Needles() const { return needles_; }

  // Whether the pattern is nothing but literal texts joined by |, which are then the needles:
  // a line that holds none of ForeignBytes() matches exactly when it holds one of them whole.
  bool NeedlesAreMatches() const { return exact_; }

  // Matches for a line that holds none of ForeignBytes(): by the needles where they are the
  // matches, without RE2; else RE2 only where the line holds one of each further set of atoms
  // that the pattern's matches hold.
  bool MatchesSearchable(std::string_view line);

  // Bytes of characters outside ASCII that RE2's folding of case takes for ASCII letters of a
  // needle (LONG S for s, KELVIN SIGN for k): a line holding one is matched on its own.
  const std::string& ForeignBytes() const { return foreignBytes_; }

  // Whether a pattern without needles can be searched for across a block of UTF-8 lines that
  // end at LF (see Candidates): one without $, \A, \z and \C, whose meaning in the block is
  // that in a line, and that turns no flag off.
  bool SearchesBlocks() const { return block_ != nullptr; }

  // Appends to starts, in order, a position in each line of [begin, end) where RE2 finds the
  // pattern in the block as a whole, multi-line and never across an LF: every line the pattern
  // matches on its own is among them; each must be confirmed. The lines must end at LF (CR LF
  // or LF, no lone LF inside one). Linear in the block: each search stops at the end of the
  // line where it found a match.
  void Candidates(const char* begin, const char* end, std::vector<const char*>& starts) const;

 private:
  bool UseLiteralAlternatives(std::string_view pattern, bool caseSensitive,
                              const InputSample* sample);
  void ChooseNeedles(std::string_view pattern, bool caseSensitive, const InputSample* sample);
  void AddNeedle(std::string text, bool caseSensitive, const InputSample* sample);
  void AddClause(const std::vector<std::string>& texts);
  void AddForeignBytes(std::string_view text);

  std::unique_ptr<re2::RE2> regex_;
  std::unique_ptr<re2::RE2> block_;  // for Candidates, where SearchesBlocks()
  const ByteCharacters* characters_;
  std::vector<std::string> utf8Of_;  // single-byte text: each byte's character in UTF-8
  std::string line_;                 // a single-byte line in UTF-8, reused
  std::vector<std::unique_ptr<ByteSearcher>> needles_;
  // Further sets of texts, each of which a line the pattern matches holds one of.
  std::vector<std::vector<std::unique_ptr<ByteSearcher>>> clauses_;
  bool exact_ = false;
  std::string foreignBytes_;
};

}  // namespace sievix::filter
