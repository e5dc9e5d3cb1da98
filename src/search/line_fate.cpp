/*
 * Decides whether a line is kept. Each row's positive test is answered by a RowTest, and a
 * four-entry table built from the operators and the joiner turns the two answers into kept or
 * removed. RowTest picks one way at construction: a pattern, a byte search that folds as it scans,
 * or folding the whole line and then searching it. It reuses its buffers on each call, so MetBy is
 * not const. LineFate builds tests only for the rows whose answer can change the table's result.
 */
#include "search/line_fate.h"

#include "text/utf8.h"

#include <cstring>

namespace sievix::filter {

namespace {

// Whether the operand's occurrence at `at` in [begin, end) lies whole in it (an empty operand
// is found everywhere, also in an empty line).
bool Inside(const char* at, const char* end, std::size_t size) {
  // True when at least size bytes remain from at to end. For a 3-byte operand, a pointer 5 bytes
  // before end passes and one 2 bytes before end fails.
  return static_cast<std::size_t>(end - at) >= size;
}

// Whether line holds any of the lead bytes, all of them outside ASCII: most lines hold no byte
// outside ASCII at all.
bool HoldsAnyOf(std::string_view line, const std::string& leads) {
  // Each lead is outside ASCII, so an all-ASCII line can hold none; that cheap check comes before
  // any memchr pass.
  if (leads.empty() || !HoldsNonAscii(line))
    return false;
  for (char lead : leads)
    if (std::memchr(line.data(), lead, line.size()) != nullptr)
      return true;
  return false;
}

// Index bit 0 is whether row 0 is met and bit 1 whether row 1 is. For example, with Contain,
// DoNotContain and And, met0 true and met1 false gives index 1: r0 true, r1 true, so the line is
// kept.
std::array<bool, 4> KeepTable(const ConditionSet& conditions) {
  std::array<bool, 4> keep{};
  const bool useRow1 = SecondRowTakesPart(conditions);
  for (bool met1 : {false, true}) {
    for (bool met0 : {false, true}) {
      const bool r0 = RowAnswer(conditions.rows[0].conditionOperator, met0);
      const bool r1 = RowAnswer(conditions.rows[1].conditionOperator, met1);
      // When row 1 takes no part, each entry follows row 0's answer alone, whatever met1.
      keep[(met0 ? 1 : 0) + (met1 ? 2 : 0)] = useRow1 ? JoinRows(conditions.joiner, r0, r1) : r0;
    }
  }
  return keep;
}

}  // namespace

// Positive operators pass through met and negative ones invert it; NotChosen falls out of the
// switch to false.
bool RowAnswer(ConditionOperator op, bool met) {
  switch (op) {
    case ConditionOperator::Contain:
    case ConditionOperator::Equal:
    case ConditionOperator::Match:
      return met;
    case ConditionOperator::DoNotContain:
    case ConditionOperator::DoNotEqual:
    case ConditionOperator::DoNotMatch:
      return !met;
    case ConditionOperator::NotChosen:
      break;
  }
  return false;
}

RowTest::RowTest(const ConditionRow& row, bool caseSensitive, const CaseFolding& folding,
                 const InputSample* sample)
    : equal_(row.conditionOperator == ConditionOperator::Equal ||
             row.conditionOperator == ConditionOperator::DoNotEqual),
      caseSensitive_(caseSensitive),
      folding_(folding) {
  // A pattern row returns here, so the text-search members keep their defaults and MetBy goes
  // straight to the pattern.
  if (IsPattern(row.conditionOperator)) {
    pattern_ =
        std::make_unique<LinePattern>(row.operand, caseSensitive, folding.Characters(), sample);
    return;
  }
  PrepareForComparison(row.operand, caseSensitive, folding, operand_);
  // In a single-byte encoding every byte is a whole character, so the operand counts as valid
  // without a UTF-8 check.
  operandIsValid_ = folding.Encoding() == TextEncoding::SingleByte || IsValidUtf8(operand_.bytes);
  // An operand that upper-cases to something outside ASCII is found only in lines that can.
  needsFoldOutsideAscii_ =
      folding.Encoding() == TextEncoding::Utf8 && folding.MayFoldOutsideAscii(operand_.bytes);
  // An empty operand never takes the bytewise way, so Bytewise() is null for it.
  bytewise_ = !row.operand.empty() && folding.ComparesBytewise(row.operand, caseSensitive);
  if (bytewise_) {
    // Ignoring case, the searcher folds the line's bytes through the table while scanning.
    // Characters outside ASCII that fold into the operand's bytes are recorded so that lines
    // holding them take the exact way.
    searcher_.emplace(operand_.bytes, caseSensitive ? nullptr : &folding.ByteTable(), sample);
    if (!caseSensitive)
      foreignLeadBytes_ = folding.LeadBytesFoldingInto(operand_.bytes);
  } else {
    // Here the searcher runs over line_, which is already folded, so it is given no table.
    searcher_.emplace(operand_.bytes, nullptr);
  }
}

bool RowTest::MetBytewise(std::string_view line) const {
  const char* begin = line.data();
  const char* end = begin + line.size();
  if (equal_)
    return searcher_->Equals(begin, line.size());
  return Inside(searcher_->Find(begin, end), end, searcher_->Size());
}

bool RowTest::MetBy(std::string_view line) {
  if (pattern_)
    return pattern_->Matches(line);
  // The order runs from cheapest to dearest: the byte search, then an early no when the line
  // cannot fold outside ASCII, and only then folding the whole line.
  if (bytewise_ && !HoldsAnyOf(line, foreignLeadBytes_))
    return MetBytewise(line);
  if (needsFoldOutsideAscii_ && !folding_.MayFoldOutsideAscii(line))
    return false;
  PrepareLine(line);
  if (equal_)
    return line_.bytes == operand_.bytes;
  if (operandIsValid_) {
    // A valid operand can only be found at whole characters.
    const char* begin = line_.bytes.data();
    const char* end = begin + line_.bytes.size();
    return Inside(searcher_->Find(begin, end), end, searcher_->Size());
  }
  // An operand that is not valid text could match across character edges, so each occurrence is
  // checked to start and end on character starts.
  return ContainsWholeCharacters(line_, *searcher_, occurrences_);
}

void RowTest::PrepareLine(std::string_view line) {
  // PrepareForComparison is used when case counts or when the search needs the character starts;
  // otherwise folding the bytes alone is enough. line_ is reused, so its bytes are cleared first.
  if (!operandIsValid_ || caseSensitive_) {
    PrepareForComparison(line, caseSensitive_, folding_, line_);
    return;
  }
  line_.bytes.clear();
  folding_.Fold(line, line_.bytes);
}

LineFate::LineFate(const ConditionSet& conditions, const CaseFolding& folding,
                   const InputSample* sample)
    : keep_(KeepTable(conditions)) {
  // A row that does not matter gets no RowTest, and Keep reads it as unmet, which the table
  // ignores.
  const std::array<bool, 2> matters = RowsThatMatter(conditions);
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (matters[i])
      rows_[i].emplace(conditions.rows[i], conditions.caseSensitive, folding, sample);
}

std::array<bool, 2> LineFate::RowsThatMatter(const ConditionSet& conditions) {
  const std::array<bool, 4> keep = KeepTable(conditions);
  // A row matters when flipping its answer changes some entry. If row 1 takes no part, keep[0]
  // equals keep[2] and keep[1] equals keep[3], so row 1 does not matter.
  return {keep[0] != keep[1] || keep[2] != keep[3], keep[0] != keep[2] || keep[1] != keep[3]};
}

bool LineFate::Keep(std::string_view line) {
  // Rows are tested only when they exist, so a removed line still costs both searches when both
  // rows matter.
  const bool met0 = rows_[0] && rows_[0]->MetBy(line);
  const bool met1 = rows_[1] && rows_[1]->MetBy(line);
  return Kept(met0, met1);
}

}  // namespace sievix::filter
