#pragma once
// What a run asks of a line: up to two condition rows, their joiner and the case flag, and the
// line test itself. Both tests are pure functions of their arguments.

#include <array>
#include <string>
#include <string_view>

namespace sievix::filter {

// The first four in the order of the window's operator lists' entries; the pattern conditions
// (a regular expression that matches somewhere in the line, or nowhere) are sievix-cli's only.
enum class ConditionOperator {
  Contain,
  DoNotContain,
  Equal,
  DoNotEqual,
  NotChosen,
  Match,
  DoNotMatch
};

inline bool IsPattern(ConditionOperator op) {
  return op == ConditionOperator::Match || op == ConditionOperator::DoNotMatch;
}

enum class Joiner { JoinAnd, JoinOr, NotChosen };

struct ConditionRow {
  ConditionOperator conditionOperator = ConditionOperator::NotChosen;
  std::string operand;  // exactly as typed, never trimmed
};

struct ConditionSet {
  // Row 1 takes part only when its operand is not empty, unless emptyOperandsTakePart.
  std::array<ConditionRow, 2> rows;
  Joiner joiner = Joiner::NotChosen;
  bool caseSensitive = false;
  // The window's rule (an empty second text is no second condition) when false; when true, as
  // sievix-cli takes them, a row with an operator takes part whatever its operand: equal ""
  // keeps the empty lines, do not equal "" removes them.
  bool emptyOperandsTakePart = false;
};

// Whether row 1 takes part in the line test.
inline bool SecondRowTakesPart(const ConditionSet& conditions) {
  return conditions.emptyOperandsTakePart
             ? conditions.rows[1].conditionOperator != ConditionOperator::NotChosen
             : !conditions.rows[1].operand.empty();
}

// The operator lists' entries, in list order, and the joiner list's.
inline constexpr std::array<std::string_view, 4> kOperatorListTexts = {"contain", "do not contain",
                                                                       "equal", "do not equal"};
inline constexpr std::array<std::string_view, 2> kJoinerListTexts = {"And", "Or"};

// A list entry's text to its value, by exact comparison; anything else is NotChosen.
ConditionOperator OperatorFromListText(std::string_view text);
Joiner JoinerFromListText(std::string_view text);

// Whether line meets the one row. Without case sensitivity both texts are upper-cased under
// the user's locale (LC_CTYPE) first, one character for one character; a pattern ignores case
// as RE2 folds it. A pattern is given in UTF-8 (see ConditionsForText) and must compile.
bool TestRow(std::string_view line, const ConditionRow& row, bool caseSensitive);

// Row 0's and row 1's results combined by the joiner; no joiner removes the line.
inline bool JoinRows(Joiner joiner, bool r0, bool r1) {
  if (joiner == Joiner::JoinOr)
    return r0 || r1;
  if (joiner == Joiner::JoinAnd)
    return r0 && r1;
  return false;
}

// True when the line is kept.
bool TestLine(std::string_view line, const ConditionSet& set);

}  // namespace sievix::filter
