/*
 * Maps the window's list texts to operator and joiner values by their position in the text arrays.
 * It answers the one-row and whole-line tests by building a RowTest or a LineFate for each call,
 * under the current locale's case folding.
 */
#include "search/conditions.h"

#include "search/case_folding.h"
#include "search/line_fate.h"

namespace sievix::filter {

ConditionOperator OperatorFromListText(std::string_view text) {
  // The enum's first four values follow the list order, so index 2, "equal", casts to Equal.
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
  // A row without an operator is never met, so no folding or search is built for it.
  if (row.conditionOperator == ConditionOperator::NotChosen)
    return false;
  RowTest test(row, caseSensitive, CaseFolding::ForCurrentLocale());
  return RowAnswer(row.conditionOperator, test.MetBy(line));
}

bool TestLine(std::string_view line, const ConditionSet& set) {
  return LineFate(set, CaseFolding::ForCurrentLocale()).Keep(line);
}

}  // namespace sievix::filter
