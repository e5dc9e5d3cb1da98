/*
 * Renders a RunReport as one line of JSON that writes every field even when it is unknown, as
 * null, always in the same order. With several inputs, the run-wide form fields are what all
 * InputReports share, found through Shared. Otherwise they come from the report's own single-input
 * fields. Each input also gets its own object under "inputs". InterruptedSummaryJson renders a
 * copy with zero bytes and zero seconds, then cuts the text around those two values so they can be
 * filled in later.
 */
#include "cli/run_summary.h"

#include "input/decompression.h"
#include "platform/posix/ascii_text.h"
#include "text/utf8.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

namespace sievix::cli {

namespace {

// Fields in the order they were set, so that every summary reads alike.
using Json = nlohmann::ordered_json;

// base64 (RFC 4648), for a name whose bytes JSON's strings cannot hold.
std::string Base64(std::string_view bytes) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i)
      group = group << 8 | (i < taken ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    // Digit i is bits 23 - 6i down to 18 - 6i of the 24-bit group. A group of taken bytes fills
    // taken + 1 digits, and the rest are '='. The single byte 0x4D gives group 0x4D0000 and digits
    // 19 and 16, so "TQ==".
    for (std::size_t i = 0; i < 4; ++i)
      out += i <= taken ? kDigits[group >> (18 - 6 * i) & 0x3F] : '=';
  }
  return out;
}

void AddName(Json& json, const char* field, const std::optional<std::string>& name) {
  // The key is always written, null for an unknown name, so every summary has the same keys.
  json[field] = name ? Json(*name) : Json(nullptr);
  // Only a name that fails the UTF-8 check gets the extra key. Its plain value loses the bad bytes
  // to U+FFFD when dumped, so the base64 copy is the only exact one.
  if (name && !filter::IsValidUtf8(*name))
    json[std::string(field) + "_base64"] = Base64(*name);
}

Json PartJson(const RunReport& report) {
  if (!report.partChoice)
    return nullptr;
  Json part;
  part["index"] = report.partChoice->index;
  part["count"] = report.partChoice->count;
  part["first_byte"] = report.partLines ? Json(report.partLines->begin) : Json(nullptr);
  part["end_byte"] = report.partLines ? Json(report.partLines->end) : Json(nullptr);
  return part;
}

Json CompressionJson(filter::Compression compression) {
  return compression == filter::Compression::None ? std::string_view("none")
                                                  : filter::CompressionName(compression);
}

Json LineEndsJson(const std::optional<filter::RunCounts>& counts) {
  // Null until counts exist; Auto also gives null, since only LF and CR have a name here.
  if (!counts)
    return nullptr;
  switch (counts->lineEnds) {
    case filter::LineEnds::Lf:
      return "lf";
    case filter::LineEnds::Cr:
      return "cr";
    case filter::LineEnds::Auto:
      break;
  }
  return nullptr;
}

Json EncodingJson(const filter::TextForm& form) {
  switch (form.coding) {
    case filter::TextCoding::Bytes:
      return "bytes";
    case filter::TextCoding::Utf8:
      return "utf-8";
    case filter::TextCoding::Utf16Le:
      return "utf-16le";
    case filter::TextCoding::Utf16Be:
      return "utf-16be";
    case filter::TextCoding::SingleByte:
      // SingleByte, and any coding not listed above, falls through to the converter's own name.
      break;
  }
  // As --encoding takes it: the system's converter spells its names in capitals.
  std::string name = form.encodingName;
  std::transform(name.begin(), name.end(), name.begin(), platform::AsciiLower);
  return name;
}

// What every input shares of field (a function of an InputReport), as JSON; null when two differ
// or one is not known.
template <typename Field>
Json Shared(const std::vector<InputReport>& inputs, Field field) {
  // No inputs give null. The loop also compares the first input with itself, so a single input
  // yields its own value. Any difference gives null, and a value that is null for all stays null.
  Json shared = inputs.empty() ? Json(nullptr) : field(inputs.front());
  for (const InputReport& input : inputs)
    if (field(input) != shared)
      return nullptr;
  return shared;
}

Json EncodingOf(const InputReport& input) {
  return input.form ? EncodingJson(*input.form) : Json(nullptr);
}

Json MarkOf(const InputReport& input) {
  return input.form ? Json(input.form->marked) : Json(nullptr);
}

Json CompressionOf(const InputReport& input) {
  return input.form ? CompressionJson(input.form->compression) : Json(nullptr);
}

Json LineEndsOf(const InputReport& input) {
  return LineEndsJson(input.counts);
}

Json InputJson(const InputReport& input) {
  Json json;
  AddName(json, "input", input.name);
  json["lines_kept"] = input.counts ? Json(input.counts->kept) : Json(nullptr);
  json["lines_removed"] = input.counts ? Json(input.counts->removed) : Json(nullptr);
  json["bytes_read"] = input.bytesRead;
  json["line_ends"] = LineEndsOf(input);
  json["encoding"] = EncodingOf(input);
  json["byte_order_mark"] = MarkOf(input);
  json["compression"] = CompressionOf(input);
  return json;
}

}  // namespace

std::string FailureKindName(filter::FilterErrorKind kind) {
  using filter::FilterErrorKind;
  switch (kind) {
    case FilterErrorKind::System:
      return "system";
    case FilterErrorKind::OutputExists:
      return "output_exists";
    case FilterErrorKind::OutputIsInput:
      return "output_is_input";
    case FilterErrorKind::OutputBusy:
      return "output_busy";
    case FilterErrorKind::NotOrdinaryFile:
      return "not_ordinary_file";
    case FilterErrorKind::LineTooLong:
      return "line_too_long";
    case FilterErrorKind::OutOfMemory:
      return "out_of_memory";
    case FilterErrorKind::Stopped:
      return "stopped";
    case FilterErrorKind::Archive:
      return "archive";
    case FilterErrorKind::DamagedData:
      return "damaged_data";
    case FilterErrorKind::MemoryLimit:
      return "memory_limit";
    case FilterErrorKind::UnusableOperand:
      return "unusable_operand";
    case FilterErrorKind::InputChanged:
      return "input_changed";
    case FilterErrorKind::CannotSplit:
    case FilterErrorKind::InvalidPattern:
    case FilterErrorKind::InputNamedTwice:
      return "usage";
  }
  return "system";
}

std::string SummaryJson(const RunReport& report) {
  Json json;
  AddName(json, "input", report.input);
  AddName(json, "output", report.output);
  json["part"] = PartJson(report);
  json["lines_kept"] = report.counts ? Json(report.counts->kept) : Json(nullptr);
  json["lines_removed"] = report.counts ? Json(report.counts->removed) : Json(nullptr);
  json["bytes_read"] = report.bytesRead;
  // With several inputs, report.form and report.compression describe no single INPUT, so the
  // run-wide values come from the InputReports.
  if (report.inputs.size() > 1) {
    // The whole run's: what its inputs share.
    json["line_ends"] = report.counts ? Shared(report.inputs, LineEndsOf) : Json(nullptr);
    json["encoding"] = Shared(report.inputs, EncodingOf);
    json["byte_order_mark"] = Shared(report.inputs, MarkOf);
    json["compression"] = Shared(report.inputs, CompressionOf);
  } else {
    json["line_ends"] = LineEndsJson(report.counts);
    json["encoding"] = report.form ? EncodingJson(*report.form) : Json(nullptr);
    json["byte_order_mark"] = report.form ? Json(report.form->marked) : Json(nullptr);
    // The form's compression wins; report.compression covers an input whose form was not found.
    json["compression"] = report.form          ? CompressionJson(report.form->compression)
                          : report.compression ? CompressionJson(*report.compression)
                                               : Json(nullptr);
  }
  json["elapsed_seconds"] = report.elapsedSeconds;
  if (report.failure) {
    Json error;
    error["kind"] = report.failure->kind;
    error["message"] = report.failure->message;
    json["error"] = error;
  } else {
    json["error"] = nullptr;
  }
  if (report.inputs.empty()) {
    json["inputs"] = nullptr;
  } else {
    json["inputs"] = Json::array();
    for (const InputReport& input : report.inputs)
      json["inputs"].push_back(InputJson(input));
  }
  // Indent -1 gives one compact line. The replace handler puts U+FFFD for invalid UTF-8 in names
  // and messages instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::array<std::string, 3> InterruptedSummaryJson(RunReport report) {
  // report is a copy, so the caller's report is unchanged. Clearing counts nulls lines_kept and
  // lines_removed, and the zeros make the two values the exact text searched for below.
  report.failure = RunFailure{"interrupted", "interrupted"};
  report.counts.reset();
  report.bytesRead = 0;
  report.elapsedSeconds = 0;
  const std::string json = SummaryJson(report);
  // A key's quotes are never escaped, while every quote within a value is: the keys are found
  // whatever the names hold.
  constexpr std::string_view kBytes = "\"bytes_read\":0";
  constexpr std::string_view kSeconds = "\"elapsed_seconds\":0.0";
  const std::size_t bytes = json.find(kBytes);
  // bytes_read is inserted before elapsed_seconds, and each input's own bytes_read lies after
  // both, under "inputs". So the first match of each is the top-level one.
  const std::size_t seconds = json.find(kSeconds, bytes);
  // nlohmann prints a zero double as 0.0, so bytesValue indexes the 0 after bytes_read's colon and
  // secondsValue the first character of 0.0.
  const std::size_t bytesValue = bytes + kBytes.size() - 1;
  const std::size_t secondsValue = seconds + kSeconds.size() - 3;
  // The pieces leave both values out: the text through bytes_read's colon, then from the comma
  // after it through elapsed_seconds's colon, then everything after 0.0. Joined with 1234 and 5.2,
  // they give a whole summary again.
  return {json.substr(0, bytesValue), json.substr(bytesValue + 1, secondsValue - bytesValue - 1),
          json.substr(secondsValue + 3)};
}

}  // namespace sievix::cli
