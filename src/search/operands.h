#pragma once
// The operands of a run's conditions in the form of the text they are compared with: given in the
// locale's encoding (a command line) or in UTF-8 (the window's text boxes), converted to the
// encoding the search compares the input's text in.

#include "search/conditions.h"
#include "text/filter_error.h"
#include "text/text_form.h"

#include <cstddef>
#include <optional>
#include <string>

namespace sievix::filter {

enum class OperandEncoding { Locale, Utf8 };

// An operand that the input's encoding cannot hold, so that no line can be compared with it.
class UnusableOperand : public FilterError {
 public:
  UnusableOperand(const std::string& inputPath, std::size_t row, std::string encodingName,
                  const std::string& operand);
  std::size_t Row() const { return row_; }
  // The encoding that cannot hold the operand, as the system names it.
  const std::string& EncodingName() const { return encodingName_; }

 private:
  std::size_t row_;
  std::string encodingName_;
};

// A pattern condition's pattern as the search takes it, in UTF-8 whatever the text's encoding
// (the text's characters are matched, see LinePattern): converted from the locale's encoding;
// in a single-byte locale each byte the character it stands for there. Nothing when the
// locale's encoding cannot be read so.
std::optional<std::string> PatternForSearch(const std::string& pattern, OperandEncoding given);

// Why a pattern condition's pattern, given so, cannot be used: not text in the locale's
// encoding, or refused by the pattern engine (in its words); nothing when it can.
std::optional<std::string> PatternOperandProblem(const std::string& pattern, OperandEncoding given,
                                                 bool caseSensitive);

// The conditions with their operands in the form of the text they are compared with, patterns
// as PatternForSearch makes them. Throws UnusableOperand, and FilterError InvalidPattern for a
// pattern that PatternOperandProblem refuses.
ConditionSet ConditionsForText(const ConditionSet& conditions, OperandEncoding given,
                               const TextForm& form, const std::string& inputPath);

}  // namespace sievix::filter
