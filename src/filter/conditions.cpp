/*
 * Maps list texts to operators and joiners by position, and tests a line against one or two
 * condition rows, preparing line and operand the same way before comparing them.
 */
#include "filter/conditions.h"

#include "filter/case_folding.h"
#include "filter/compared_text.h"

namespace sievix::filter {

ConditionOperator OperatorFromListText(std::string_view text) {
  // An entry's index in kOperatorListTexts is its enum value, so the list and ConditionOperator
  // must keep the same order; unknown text gives NotChosen.
  for (std::size_t i = 0; i < kOperatorListTexts.size(); ++i)
    if (text == kOperatorListTexts[i])
      return static_cast<ConditionOperator>(i);
  return ConditionOperator::NotChosen;
}

Joiner JoinerFromListText(std::string_view text) {
  for (std::size_t i = 0; i < kJoinerListTexts.size(); ++i)
    if (text == kJoinerListTexts[i])
      return static_cast<Joiner>(i);
  return Joiner::NotChosen;
}

bool TestRow(std::string_view line, const ConditionRow& row, bool caseSensitive) {
  if (row.conditionOperator == ConditionOperator::NotChosen)
    return false;
  // Both sides go through the same snapshot so that their folded forms can be compared; every call
  // folds the line and the operand again.
  const CaseFolding& folding = CaseFolding::ForCurrentLocale();
  ComparedText lineText, operand;
  PrepareForComparison(line, caseSensitive, folding, lineText);
  PrepareForComparison(row.operand, caseSensitive, folding, operand);
  switch (row.conditionOperator) {
    case ConditionOperator::Contain:
      // Matches only whole characters, so bytes that sit inside another character are not found.
      return ContainsWholeCharacters(lineText, operand.bytes);
    case ConditionOperator::DoNotContain:
      return !ContainsWholeCharacters(lineText, operand.bytes);
    case ConditionOperator::Equal:
      // Equal and DoNotEqual compare the whole prepared bytes, with no boundary check.
      return lineText.bytes == operand.bytes;
    case ConditionOperator::DoNotEqual:
      return lineText.bytes != operand.bytes;
    case ConditionOperator::NotChosen:
      break;
  }
  return false;
}

bool TestLine(std::string_view line, const ConditionSet& set) {
  const bool r0 = TestRow(line, set.rows[0], set.caseSensitive);
  // A second row with an empty operand is ignored and the first row decides alone; otherwise both
  // rows are evaluated before JoinRows combines them.
  if (set.rows[1].operand.empty())
    return r0;
  return JoinRows(set.joiner, r0, TestRow(line, set.rows[1], set.caseSensitive));
}

}  // namespace sievix::filter
