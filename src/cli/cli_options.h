#pragma once
// sievix-cli's command line: options in, a run's settings out, or the one-line reason why not.

#include "input/file_part.h"
#include "run/filter_run.h"
#include "search/conditions.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sievix::cli {

// How a run tells its end: "Lines Kept" and "Lines Removed" for people, or one JSON object.
enum class SummaryFormat { Text, Json };

struct CliOptions {
  filter::ConditionSet conditions;
  std::vector<std::string> inputs;  // one or more (several only with -o); "-" is standard input
  std::string output;               // "-" is standard output
  filter::LineReading reading;      // line ends follow the input unless --line-ends forces them
  filter::InputDecoding decoding;   // --decompress and --encoding
  std::optional<filter::PartChoice> part;  // --part=K/N
  SummaryFormat summary = SummaryFormat::Text;
  bool force = false;
  bool quiet = false;
  bool progress = true;
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string message;
  // As --summary asked, when it was given before or after the error: a JSON summary tells a
  // usage error too.
  SummaryFormat summary = SummaryFormat::Text;
};

std::variant<CliOptions, UsageError> ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsageText;

// A size in bytes as --max-line takes it: digits, optionally followed by K, M or G (powers of
// 1024, also written KiB, MiB, GiB), in either case. Nothing for anything else, 0 and sizes
// beyond size_t.
std::optional<std::size_t> ParseSize(std::string_view text);

}  // namespace sievix::cli
