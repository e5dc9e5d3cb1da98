#include "conditions.h"

#include <vector>

#include "case_folding.h"

namespace sievix::filter {

ConditionOperator OperatorFromListText(std::string_view text) {
  for (std::size_t i = 0; i < kOperatorListTexts.size(); ++i)
    if (text == kOperatorListTexts[i]) return static_cast<ConditionOperator>(i);
  return ConditionOperator::NotChosen;
}

Joiner JoinerFromListText(std::string_view text) {
  if (text == "Or") return Joiner::JoinOr;
  if (text == "And") return Joiner::JoinAnd;
  return Joiner::NotChosen;
}

namespace {

// The text to compare, upper-cased or not, with a flag per byte for where a character starts.
struct ComparedText {
  std::string bytes;
  std::vector<bool> characterStarts;
};

ComparedText Prepare(std::string_view text, bool caseSensitive) {
  const CaseFolding& folding = CaseFolding::ForCurrentLocale();
  ComparedText prepared;
  if (!caseSensitive) {
    folding.Fold(text, prepared.bytes, &prepared.characterStarts);
    return prepared;
  }
  prepared.bytes.assign(text);
  prepared.characterStarts.assign(text.size(), true);
  if (folding.Encoding() == TextEncoding::Utf8) {
    for (std::size_t at = 0; at < text.size();) {
      char32_t codePoint;
      const std::size_t length = DecodeUtf8(text.substr(at), codePoint);
      for (std::size_t i = 1; i < length; ++i) prepared.characterStarts[at + i] = false;
      at += length == 0 ? 1 : length;
    }
  }
  return prepared;
}

// Whether operand occurs in line as a run of whole characters.
bool Contains(const ComparedText& line, const std::string& operand) {
  const std::size_t end = line.bytes.size();
  for (std::size_t at = line.bytes.find(operand); at != std::string::npos;
       at = line.bytes.find(operand, at + 1)) {
    const std::size_t after = at + operand.size();
    if ((at == end || line.characterStarts[at]) && (after == end || line.characterStarts[after]))
      return true;
  }
  return false;
}

}  // namespace

bool TestRow(std::string_view line, const ConditionRow& row, bool caseSensitive) {
  if (row.conditionOperator == ConditionOperator::NotChosen) return false;
  const ComparedText lineText = Prepare(line, caseSensitive);
  const std::string operand = Prepare(row.operand, caseSensitive).bytes;
  switch (row.conditionOperator) {
    case ConditionOperator::Contain:
      return Contains(lineText, operand);
    case ConditionOperator::DoNotContain:
      return !Contains(lineText, operand);
    case ConditionOperator::Equal:
      return lineText.bytes == operand;
    case ConditionOperator::DoNotEqual:
      return lineText.bytes != operand;
    case ConditionOperator::NotChosen:
      break;
  }
  return false;
}

bool TestLine(std::string_view line, const ConditionSet& set) {
  const bool r0 = TestRow(line, set.rows[0], set.caseSensitive);
  if (set.rows[1].operand.empty()) return r0;
  const bool r1 = TestRow(line, set.rows[1], set.caseSensitive);
  if (set.joiner == Joiner::JoinOr) return r0 || r1;
  if (set.joiner == Joiner::JoinAnd) return r0 && r1;
  return false;
}

}  // namespace sievix::filter
