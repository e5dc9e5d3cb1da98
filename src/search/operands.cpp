/*
 * Brings a run's operands into the encoding the search compares the input in. Pattern operands
 * always become UTF-8, whatever the input's encoding, after being checked to compile. Text
 * operands are converted from the given encoding to the input's, unless the two match or the
 * locale is the C locale. An operand that cannot be converted or compiled ends the run with a
 * FilterError naming the input.
 */
#include "search/operands.h"

#include "platform/posix/ascii_text.h"
#include "platform/posix/locale_text.h"
#include "search/case_folding.h"
#include "search/pattern_search.h"
#include "text/joined_text.h"

#include <optional>
#include <utility>

namespace sievix::filter {

namespace {

// What the system calls the encoding of the C locale, which is plain ASCII.
constexpr std::string_view kNoEncoding = "ANSI_X3.4-1968";

// Bytes input is compared in the locale's encoding and single-byte input in its own named
// encoding; every UTF form is compared as UTF-8.
std::string EncodingNameOf(const TextForm& form) {
  switch (form.coding) {
    case TextCoding::Bytes:
      return platform::LocaleEncodingName();
    case TextCoding::SingleByte:
      return form.encodingName;
    case TextCoding::Utf8:
    case TextCoding::Utf16Le:
    case TextCoding::Utf16Be:
      break;
  }
  // The search takes UTF-16 as UTF-8.
  return "UTF-8";
}

}  // namespace

// The message quotes the operand and names the encoding; the row and the encoding name are also
// kept for callers to read.
UnusableOperand::UnusableOperand(const std::string& inputPath, std::size_t row,
                                 std::string encodingName, const std::string& operand)
    : FilterError(
          FilterErrorKind::UnusableOperand, inputPath,
          JoinedText({"the condition \"", operand, "\" holds characters that ", encodingName,
                      " text cannot hold, so no line can be compared with it"})),
      row_(row),
      encodingName_(std::move(encodingName)) {}

std::optional<std::string> PatternForSearch(const std::string& pattern, OperandEncoding given) {
  const std::string from =
      given == OperandEncoding::Utf8 ? "UTF-8" : platform::LocaleEncodingName();
  // The name is compared ignoring ASCII case, so "utf-8" also returns the pattern as given.
  if (platform::EqualIgnoringAsciiCase(from, "UTF-8"))
    return pattern;
  // The C locale's bytes from 128 up stand for no character: each is one of its own.
  if (from == kNoEncoding || platform::SingleByteCharacters(from))
    return PatternInUtf8(pattern, SingleByteCharactersOf(from));
  // Other locale encodings go through ConvertText, and its nothing becomes the caller's "not text"
  // problem.
  return platform::ConvertText(pattern, from, "UTF-8");
}

std::optional<std::string> PatternOperandProblem(const std::string& pattern, OperandEncoding given,
                                                 bool caseSensitive) {
  // Conversion comes first, since the pattern engine is given the UTF-8 form.
  const std::optional<std::string> inUtf8 = PatternForSearch(pattern, given);
  if (!inUtf8)
    return "it is not text in the locale's encoding";
  return PatternProblem(*inUtf8, caseSensitive);
}

ConditionSet ConditionsForText(const ConditionSet& conditions, OperandEncoding given,
                               const TextForm& form, const std::string& inputPath) {
  const std::string from =
      given == OperandEncoding::Utf8 ? "UTF-8" : platform::LocaleEncodingName();
  const std::string to = EncodingNameOf(form);
  ConditionSet converted = conditions;
  // Patterns are converted before the early return below, because the search takes them in UTF-8
  // even when the text operands stay as given.
  for (ConditionRow& row : converted.rows) {
    if (!IsPattern(row.conditionOperator))
      continue;
    if (const std::optional<std::string> problem =
            PatternOperandProblem(row.operand, given, conditions.caseSensitive)) {
      throw FilterError(FilterErrorKind::InvalidPattern, inputPath,
                        "the pattern \"" + row.operand + "\" cannot be used: " + *problem);
    }
    // PatternOperandProblem returns nothing only when PatternForSearch gave a value, so this
    // dereference follows that check.
    row.operand = *PatternForSearch(row.operand, given);
  }
  // The C locale names no encoding of its own: its operands are taken as the bytes they are.
  if (platform::EqualIgnoringAsciiCase(from, to) || from == kNoEncoding)
    return converted;
  // The index is the row passed to UnusableOperand. Row 0 is converted before row 1, so the first
  // row that fails is the one reported.
  for (std::size_t row = 0; row < converted.rows.size(); ++row) {
    if (IsPattern(converted.rows[row].conditionOperator))
      continue;
    std::string& operand = converted.rows[row].operand;
    std::optional<std::string> inText = platform::ConvertText(operand, from, to);
    if (!inText)
      throw UnusableOperand(inputPath, row, to, operand);
    operand = std::move(*inText);
  }
  return converted;
}

}  // namespace sievix::filter
