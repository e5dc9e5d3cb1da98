#pragma once
// The operands of a run's conditions in the form of the text they are compared with: given in the
// locale's encoding (a command line) or in UTF-8 (the window's text boxes), converted to the
// encoding the search compares the input's text in.

#include "search/conditions.h"
#include "text/filter_error.h"
#include "text/text_form.h"

#include <cstddef>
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

// The conditions with their operands in the form of the text they are compared with. Throws
// UnusableOperand.
ConditionSet ConditionsForText(const ConditionSet& conditions, OperandEncoding given,
                               const TextForm& form, const std::string& inputPath);

}  // namespace sievix::filter
