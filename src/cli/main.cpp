// sievix-cli: the line filter for pipelines and files of any size.

#include "cli/cli_options.h"
#include "cli/interruption.h"
#include "cli/run_summary.h"
#include "cli/terminal_progress.h"
#include "input/decompression.h"
#include "platform/posix/files.h"
#include "platform/posix/unfinished_files.h"
#include "run/prepared_run.h"
#include "sievix/version.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace sievix;

constexpr int kFailure = 2;

int Fail(const std::string& message) {
  // Nothing is left to tell a failure to where even this fails.
  (void)std::fprintf(stderr, "sievix-cli: %s\n", message.c_str());
  return kFailure;
}

// Help and version go to standard output like any result: a failed write is an error.
int Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
    return Fail(std::string("write error: ") + std::strerror(errno));
  return 0;
}

filter::RunRequest RequestOf(const cli::CliOptions& options) {
  filter::RunRequest request;
  for (const std::string& input : options.inputs)
    request.inputs.push_back({input, input == "-"});
  request.output = options.output;
  request.standardOutput = options.output == "-";
  request.conditions = options.conditions;
  request.reading = options.reading;
  request.decoding = options.decoding;
  request.part = options.part;
  request.existingOutput =
      options.force ? filter::ExistingOutput::Replace : filter::ExistingOutput::Refuse;
  return request;
}

// The progress line, which also gathers each input's counts and bytes for the summary, and the
// bytes read for the summary of an interruption.
class ReportedProgress : public cli::TerminalProgress {
 public:
  ReportedProgress(cli::RunReport& report, bool enabled, std::int64_t totalBytes,
                   std::uint64_t firstByte)
      : TerminalProgress(stderr, enabled, totalBytes, firstByte, report.inputs.size()),
        report_(report) {}

  void ShowBytesRead(std::uint64_t bytesRead) override {
    TerminalProgress::ShowBytesRead(bytesRead);
    cli::NoteBytesRead(BytesDone());
  }

  void EndInput(std::size_t index, const filter::RunCounts& counts) override {
    report_.inputs[index].counts = counts;
    report_.inputs[index].bytesRead = InputBytesDone();
    TerminalProgress::EndInput(index, counts);
  }

  // What the summary tells of a run that ended here.
  void Report() {
    report_.bytesRead = BytesDone();
    if (InputIndex() < report_.inputs.size() && !report_.inputs[InputIndex()].counts)
      report_.inputs[InputIndex()].bytesRead = InputBytesDone();
  }

 private:
  cli::RunReport& report_;
};

// The inputs' size together; -1 when that of one is not known.
std::int64_t TotalSize(const std::vector<filter::CheckedInput>& inputs) {
  std::int64_t total = 0;
  for (const filter::CheckedInput& input : inputs) {
    if (input.knownSize < 0)
      return -1;
    total += input.knownSize;
  }
  return total;
}

// The run; report gathers what the summary tells, also when the run fails.
void Run(const cli::CliOptions& options, cli::RunReport& report,
         std::chrono::steady_clock::time_point started) {
  const filter::RunRequest request = RequestOf(options);
  filter::OpenedInputs inputs = filter::OpenedInputs::Open(request);
  const std::vector<filter::CheckedInput>& checked = inputs.Checked();
  for (std::size_t i = 0; i < checked.size(); ++i)
    report.inputs[i].form = checked[i].form;
  if (checked.size() == 1)
    report.form = checked.front().form;
  if (const std::optional<filter::FilePart>& part = inputs.Part()) {
    // The first part's bytes begin with the file's, byte-order mark and all, so that the parts'
    // bytes add up to the file's.
    report.partLines = part->lines;
    if (part->First())
      report.partLines->begin = 0;
  }
  if (options.summary == cli::SummaryFormat::Json)
    cli::TellInterruptionsAsJson(report, started);
  // Not on a terminal that shows the kept lines too: the two would mix.
  const bool showProgress = options.progress && !options.quiet && ::isatty(STDERR_FILENO) == 1 &&
                            !(options.output == "-" && ::isatty(STDOUT_FILENO) == 1);
  // A part's progress counts from where its bytes begin.
  const std::uint64_t firstByte = report.partLines ? report.partLines->begin : 0;
  const std::int64_t totalBytes = report.partLines
                                      ? static_cast<std::int64_t>(report.partLines->end - firstByte)
                                      : TotalSize(checked);
  filter::PreparedRun run = filter::PreparedRun::Prepare(std::move(inputs), request);
  ReportedProgress progress(report, showProgress, totalBytes, firstByte);
  try {
    report.counts = run.Run(progress);
  } catch (...) {
    // The output goes with the run if the run created it; the progress line goes with
    // progress, before the summary is written.
    progress.Report();
    throw;
  }
  progress.Report();
}

std::string Describe(const filter::FilterError& error) {
  std::string text = error.Path() + ": " + error.Reason();
  switch (error.Kind()) {
    case filter::FilterErrorKind::OutputExists:
      return text + " (--force replaces it)";
    case filter::FilterErrorKind::LineTooLong:
      return text + " (--max-line sets the limit)";
    case filter::FilterErrorKind::OutOfMemory:
      return text + " (--max-line can stop at a shorter line)";
    case filter::FilterErrorKind::UnusableOperand:
      return text + " (--encoding names the input's encoding)";
    case filter::FilterErrorKind::MemoryLimit:
      return text + " (--decompress-memory allows more)";
    default:
      return text;
  }
}

// Tells how the run ended, in the format the command line asked for; the exit status.
int Conclude(const cli::RunReport& report, cli::SummaryFormat format, bool quiet) {
  if (quiet && !report.failure)
    return 0;
  // A summary that cannot be shown changes nothing of what the run did.
  if (format == cli::SummaryFormat::Json)
    (void)std::fputs(cli::SummaryJson(report).c_str(), stderr);
  else if (report.failure)
    return Fail(report.failure->message);
  else
    (void)std::fprintf(stderr, "Lines Kept: %lld\nLines Removed: %lld\n",
                       static_cast<long long>(report.counts->kept),
                       static_cast<long long>(report.counts->removed));
  return report.failure ? kFailure : 0;
}

// The program proper; main only makes sure that nothing escapes it unreported.
int RunProgram(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  // Started with standard error closed, the output file would take its number and receive the
  // messages.
  platform::OpenClosedStandardDescriptors();
  // A locale that is not installed leaves the C locale, as it does for every program.
  (void)std::setlocale(LC_ALL, "");
  const auto parsed = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  cli::RunReport report;
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  if (const auto* usage = std::get_if<cli::UsageError>(&parsed)) {
    if (usage->summary == cli::SummaryFormat::Json) {
      report.failure = cli::RunFailure{"usage", usage->message};
      report.elapsedSeconds = elapsed();
      return Conclude(report, usage->summary, false);
    }
    return Fail(usage->message + " (try 'sievix-cli --help')");
  }
  const auto& options = std::get<cli::CliOptions>(parsed);
  if (options.help)
    return Print(cli::kUsageText);
  if (options.version)
    return Print(std::string("sievix-cli ") + platform::kVersionText + "\n" +
                 platform::kCopyrightAndLicence);
  if (options.inputs.size() == 1)
    report.input = options.inputs.front();
  for (const std::string& input : options.inputs)
    report.inputs.push_back(cli::InputReport{input, std::nullopt, std::nullopt, 0});
  report.output = options.output;
  report.partChoice = options.part;
  if (options.summary == cli::SummaryFormat::Json)
    cli::TellInterruptionsAsJson(report, started);
  cli::HandleInterruptions();
  try {
    Run(options, report, started);
  } catch (const filter::FilterError& error) {
    report.failure = cli::RunFailure{cli::FailureKindName(error.Kind()), Describe(error)};
    if (const auto* decompression = dynamic_cast<const filter::DecompressionError*>(&error))
      report.compression = decompression->Compression();
  } catch (const std::bad_alloc&) {
    report.failure =
        cli::RunFailure{"out_of_memory", "out of memory (--max-line can stop at a shorter line)"};
  } catch (const std::exception& error) {
    report.failure = cli::RunFailure{"system", error.what()};
  }
  report.elapsedSeconds = elapsed();
  // From here a signal changes nothing: the run has one outcome, and this is it.
  platform::SettleOutcome();
  return Conclude(report, options.summary, options.quiet);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunProgram(argc, argv);
  } catch (...) {
    sievix::platform::SettleOutcome();
    return Fail("unexpected failure");
  }
}
