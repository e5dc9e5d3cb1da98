#pragma once
// What sievix-cli tells at the end of a run: the counts for people ("Lines Kept: N"), or one JSON
// object for programs, with the same fields whether the run succeeded or failed. Field names are
// part of the program's interface: they are documented and never change.

#include "input/file_part.h"
#include "run/filter_run.h"
#include "text/text_form.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sievix::cli {

// What went wrong, for the summary: a kind for programs to branch on and the message people read.
struct RunFailure {
  std::string kind;  // "usage", or the engine's kind (see FailureKindName)
  std::string message;
};

// One input of a run, for the summary; what the run did not come to know stays empty.
struct InputReport {
  std::string name;                         // as named on the command line, "-" standard input
  std::optional<filter::TextForm> form;     // once it has been checked
  std::optional<filter::RunCounts> counts;  // once it has been read to its end
  std::uint64_t bytesRead = 0;
};

// Everything a summary can tell; what the run did not come to know stays empty.
struct RunReport {
  std::optional<std::string> input;   // the one INPUT as named, "-" for standard input; nothing
                                      // when there are several
  std::vector<InputReport> inputs;    // every INPUT, in order; none when the command line is bad
  std::optional<std::string> output;  // likewise, "-" for standard output
  std::optional<filter::PartChoice> partChoice;
  std::optional<filter::ByteRange> partLines;
  std::optional<filter::RunCounts> counts;
  std::uint64_t bytesRead = 0;
  std::optional<filter::TextForm> form;  // of the one INPUT
  // The compression of the one INPUT when its form was not found (its head could not be
  // decompressed).
  std::optional<filter::Compression> compression;
  double elapsedSeconds = 0;
  std::optional<RunFailure> failure;
};

// The summary's name of a kind of failure: "system", "output_exists", "line_too_long", ...; a
// part that cannot be had is a "usage" error, as a wrong option is.
std::string FailureKindName(filter::FilterErrorKind kind);

// The report as one line of JSON, ending in a line feed. Always valid JSON: a name or message
// that is not valid UTF-8 has each byte that is not part of a character replaced by U+FFFD, and
// a name's exact bytes are given in base64 beside it ("input_base64", "output_base64").
std::string SummaryJson(const RunReport& report);

// The summary of report as an interrupted run's, cut where the value of "bytes_read" and that of
// "elapsed_seconds" go, for a signal handler to write them in as they stand then: the text
// before the first, between the two, and after the second.
std::array<std::string, 3> InterruptedSummaryJson(RunReport report);

}  // namespace sievix::cli
