#pragma once
// sievix-cli's command line: options in, a run's settings out, or the one-line reason why not.

#include "filter/conditions.h"
#include "filter/filter_run.h"

#include <string>
#include <variant>
#include <vector>

namespace sievix::cli {

struct CliOptions {
  filter::ConditionSet conditions;
  std::string input;   // "-" is standard input
  std::string output;  // "-" is standard output
  filter::LineEnds lineEnds = filter::LineEnds::Cr;
  bool force = false;
  bool quiet = false;
  bool progress = true;
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string message;
};

std::variant<CliOptions, UsageError> ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsageText;

}  // namespace sievix::cli
