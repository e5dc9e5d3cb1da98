// sievix-cli's command line. The input is the arguments, one a line. Properties: a refusal says
// why; a run's options are consistent (a first condition, every condition taking part and an
// empty text only for equal and do not equal, a joiner exactly when there is a second condition,
// a line limit and a thread count the run can use, a part that is one of the parts of a file,
// one input or more with standard input among them once at most, a part of one input alone)
// and, spelled again in the long form (--output=OUTPUT) and in the short one (INPUT OUTPUT for
// one input, -o OUTPUT for several), give the same options; and the first argument, read as a
// size, is its number times its unit, or refused only when it is not one (checked for the unit
// that suffix gives "1", so the property holds whatever units the option takes).

#include "cli/cli_options.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using sievix::cli::CliOptions;
using sievix::cli::ParseCommandLine;
using sievix::cli::ParseSize;
using sievix::cli::SummaryFormat;
using sievix::cli::UsageError;
using sievix::filter::ConditionOperator;
using sievix::filter::Decompression;
using sievix::filter::EncodingChoice;
using sievix::filter::InputDecoding;
using sievix::filter::Joiner;
using sievix::filter::LineEnds;
using sievix::filter::LineReading;
using sievix::filter::TextCoding;
using sievix::fuzz::Check;
using sievix::fuzz::Shown;

// By the operator's value; NotChosen has none.
constexpr std::string_view kConditionNames[] = {
    "--contain", "--not-contain", "--equal", "--not-equal", "", "--match", "--not-match"};

std::string Shown(const std::vector<std::string>& arguments) {
  std::string shown;
  for (const std::string& argument : arguments)
    shown.append(" \"").append(Shown(argument)).append("\"");
  return shown;
}

// The label --encoding takes for the encoding a run was given.
std::string EncodingLabel(const InputDecoding& decoding) {
  if (decoding.encoding == EncodingChoice::Auto)
    return "auto";
  if (decoding.encoding == EncodingChoice::None)
    return "none";
  switch (decoding.givenCoding) {
    case TextCoding::Utf8:
      return "utf-8";
    case TextCoding::Utf16Le:
      return "utf-16le";
    case TextCoding::Utf16Be:
      return "utf-16be";
    case TextCoding::Bytes:
    case TextCoding::SingleByte:
      break;
  }
  return decoding.givenName;
}

// The options as a person could have typed them: in long options with attached values, or with
// the values as separate words and the short options run together.
std::vector<std::string> Spelled(const CliOptions& options, bool shortly) {
  std::vector<std::string> arguments;
  for (const auto& row : options.conditions.rows) {
    if (row.conditionOperator == ConditionOperator::NotChosen)
      continue;
    const std::string name(kConditionNames[static_cast<int>(row.conditionOperator)]);
    if (shortly) {
      arguments.push_back(name);
      arguments.push_back(row.operand);
    } else {
      arguments.push_back(name + "=" + row.operand);
    }
  }
  if (options.conditions.joiner != Joiner::NotChosen)
    arguments.emplace_back(options.conditions.joiner == Joiner::JoinAnd ? "--and" : "--or");
  const LineReading& reading = options.reading;
  const char* const lineEnds[] = {"auto", "cr", "lf"};
  arguments.push_back(std::string("--line-ends=") + lineEnds[static_cast<int>(reading.lineEnds)]);
  arguments.push_back("--max-line=" + std::to_string(reading.maxLineLength));
  if (!options.progress)
    arguments.emplace_back("--no-progress");
  const InputDecoding& decoding = options.decoding;
  arguments.emplace_back(decoding.decompression == Decompression::Auto ? "--decompress=auto"
                                                                       : "--decompress=never");
  arguments.push_back("--decompress-memory=" + std::to_string(decoding.decompressionMemory));
  arguments.push_back("--encoding=" + EncodingLabel(decoding));
  if (options.part) {
    arguments.push_back("--part=" + std::to_string(options.part->index) + "/" +
                        std::to_string(options.part->count));
  }
  arguments.emplace_back(options.summary == SummaryFormat::Json ? "--summary=json"
                                                                : "--summary=text");
  if (shortly) {
    std::string letters = "-";
    letters += options.conditions.caseSensitive ? "c" : "";
    letters += options.force ? "f" : "";
    letters += options.quiet ? "q" : "";
    if (reading.threads != 0)
      letters += "j" + std::to_string(reading.threads);
    if (letters.size() > 1)
      arguments.push_back(letters);
  } else {
    if (options.conditions.caseSensitive)
      arguments.emplace_back("--case-sensitive");
    if (options.force)
      arguments.emplace_back("--force");
    if (options.quiet)
      arguments.emplace_back("--quiet");
    if (reading.threads != 0)
      arguments.push_back("--threads=" + std::to_string(reading.threads));
  }
  // -o takes no empty name, which INPUT OUTPUT takes (and refuses when the run opens it).
  const bool classic = options.output.empty() || (shortly && options.inputs.size() == 1);
  if (!classic) {
    if (shortly) {
      arguments.emplace_back("-o");
      arguments.push_back(options.output);  // taken as it is, even "--"
    } else {
      arguments.push_back("--output=" + options.output);
    }
  }
  arguments.emplace_back("--");
  arguments.insert(arguments.end(), options.inputs.begin(), options.inputs.end());
  if (classic)
    arguments.push_back(options.output);
  return arguments;
}

bool Same(const CliOptions& a, const CliOptions& b) {
  const auto sameRow = [](const auto& x, const auto& y) {
    return x.conditionOperator == y.conditionOperator && x.operand == y.operand;
  };
  const LineReading& r = a.reading;
  const LineReading& s = b.reading;
  return sameRow(a.conditions.rows[0], b.conditions.rows[0]) &&
         sameRow(a.conditions.rows[1], b.conditions.rows[1]) &&
         a.conditions.joiner == b.conditions.joiner &&
         a.conditions.caseSensitive == b.conditions.caseSensitive && a.inputs == b.inputs &&
         a.output == b.output && r.lineEnds == s.lineEnds && r.maxLineLength == s.maxLineLength &&
         r.readSize == s.readSize && r.parallelFrom == s.parallelFrom &&
         r.chunkSize == s.chunkSize && r.threads == s.threads && a.force == b.force &&
         a.quiet == b.quiet && a.progress == b.progress && a.help == b.help &&
         a.version == b.version && a.decoding.decompression == b.decoding.decompression &&
         a.decoding.encoding == b.decoding.encoding &&
         a.decoding.givenCoding == b.decoding.givenCoding &&
         a.decoding.givenName == b.decoding.givenName &&
         a.decoding.decompressionMemory == b.decoding.decompressionMemory &&
         a.conditions.emptyOperandsTakePart == b.conditions.emptyOperandsTakePart &&
         a.summary == b.summary && a.part.has_value() == b.part.has_value() &&
         (!a.part || (a.part->index == b.part->index && a.part->count == b.part->count));
}

void CheckOptions(const std::vector<std::string>& arguments, const CliOptions& options) {
  if (options.help || options.version)
    return;
  const std::string seen = "arguments" + Shown(arguments);
  const auto& rows = options.conditions.rows;
  const bool second = rows[1].conditionOperator != ConditionOperator::NotChosen;
  Check(rows[0].conditionOperator != ConditionOperator::NotChosen, "a run has a first condition",
        seen);
  Check(options.conditions.emptyOperandsTakePart, "every condition given takes part", seen);
  for (const auto& row : rows) {
    const bool equal = row.conditionOperator == ConditionOperator::Equal ||
                       row.conditionOperator == ConditionOperator::DoNotEqual;
    Check(equal || !row.operand.empty() || row.conditionOperator == ConditionOperator::NotChosen,
          "only equal and do not equal take an empty text", seen);
  }
  Check(second == (options.conditions.joiner != Joiner::NotChosen),
        "a run has a joiner exactly when it has a second condition", seen);
  Check(second || rows[1].operand.empty(), "no condition has a text but no operator", seen);
  Check(options.reading.maxLineLength > 0 && options.reading.threads <= 999,
        "a run has a line limit and a thread count it can use", seen);
  Check(!options.part || (options.part->index >= 1 && options.part->index <= options.part->count &&
                          options.part->count <= sievix::filter::kMostParts &&
                          options.inputs.size() == 1 && options.inputs.front() != "-"),
        "a part is one of the parts of a file", seen);
  Check(
      !options.inputs.empty() && std::count(options.inputs.begin(), options.inputs.end(), "-") <= 1,
      "a run has one input or more, standard input among them once at most", seen);
  for (const bool shortly : {false, true}) {
    const std::vector<std::string> again = Spelled(options, shortly);
    const auto reparsed = ParseCommandLine(again);
    Check(std::holds_alternative<CliOptions>(reparsed) &&
              Same(std::get<CliOptions>(reparsed), options),
          "the options spelled again give the same options",
          seen + ", spelled again" + Shown(again));
  }
}

// The number of digits the text starts with.
std::size_t LeadingDigits(std::string_view text) {
  return std::min(text.find_first_not_of("0123456789"), text.size());
}

// What "1" with the text's suffix gives: the unit of that suffix, if it is one.
std::optional<std::size_t> UnitOf(std::string_view text) {
  return ParseSize("1" + std::string(text.substr(LeadingDigits(text))));
}

// The size "digits suffix" stands for, when there are digits and the suffix is a unit; it may
// exceed what ParseSize can give.
std::optional<unsigned __int128> SizeMeant(std::string_view text) {
  const std::optional<std::size_t> unit = UnitOf(text);
  if (LeadingDigits(text) == 0 || !unit)
    return std::nullopt;
  const unsigned __int128 most = static_cast<unsigned __int128>(SIZE_MAX) + 1;
  unsigned __int128 number = 0;
  for (const char c : text.substr(0, LeadingDigits(text)))
    number = std::min(number * 10 + static_cast<unsigned>(c - '0'), most);
  return number * *unit;
}

void CheckSize(std::string_view text) {
  const std::optional<std::size_t> size = ParseSize(text);
  const std::optional<unsigned __int128> meant = SizeMeant(text);
  const std::string seen = "\"" + Shown(text) + "\"";
  if (size) {
    const std::optional<std::size_t> unit = UnitOf(text);
    Check(unit && (*unit & (*unit - 1)) == 0, "a size's unit is a power of two", seen);
    Check(*size > 0 && meant && *meant == *size, "a size is its number times its unit", seen);
  } else {
    Check(!meant || *meant == 0 || *meant > SIZE_MAX, "a size is refused only when it is none",
          seen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  if (size > 0) {
    for (const std::string_view argument :
         sievix::fuzz::SplitAll(sievix::fuzz::AsText(data, size), '\n'))
      arguments.emplace_back(argument);
  }
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    Check(!error->message.empty(), "a refusal says why", "arguments" + Shown(arguments));
  } else {
    CheckOptions(arguments, std::get<CliOptions>(parsed));
  }
  CheckSize(arguments.empty() ? std::string_view() : arguments.front());
  return 0;
}
