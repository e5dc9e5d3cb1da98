// sievix-cli: the line filter for pipelines and files of any size.

#include "cli/cli_options.h"
#include "cli/terminal_progress.h"
#include "filter/text_files.h"
#include "filter/text_input.h"
#include "filter/text_output.h"
#include "platform/posix/files.h"
#include "platform/posix/unfinished_files.h"
#include "sievix/version.h"

#include <cerrno>
#include <clocale>
#include <csignal>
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

// The signals that end a run as an interruption. SIGKILL cannot be caught.
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2};

// An interrupted run removes the output it created and was still writing (the engine keeps the
// list), so that no half-written file looks like a result.
extern "C" void OnInterrupt(int signalNumber) {
  platform::RemoveUnfinishedFiles();
  constexpr char kMessage[] = "sievix-cli: interrupted\n";
  [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(128 + signalNumber);
}

void HandleInterruptions() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kInterruptions) {
    // One that was ignored when the program started (nohup, a background job) stays ignored.
    struct sigaction inherited {};
    if (::sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
  // Beyond the file-size limit, a write fails with EFBIG and is reported like any write error,
  // instead of the signal ending the run without a word.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

filter::OutputFile OpenOutput(const cli::CliOptions& options, const filter::InputFile& input) {
  if (options.output == "-")
    return filter::OutputFile::StandardOutput(input);
  return filter::OutputFile::Create(
      options.output,
      options.force ? filter::ExistingOutput::Replace : filter::ExistingOutput::Refuse, input);
}

int Run(const cli::CliOptions& options) {
  filter::InputFile input = options.input == "-" ? filter::InputFile::StandardInput()
                                                 : filter::InputFile::Open(options.input);
  // An archive, damaged compressed data or a condition the input's encoding cannot hold are
  // refused before the output is touched.
  filter::TextInput text = filter::TextInput::Open(input, options.decoding);
  const filter::ConditionSet conditions = filter::ConditionsForText(
      options.conditions, filter::OperandEncoding::Locale, text.Form(), input.Path());
  filter::OutputFile output = OpenOutput(options, input);
  filter::TextOutput textOutput(output, text.Form());
  // Not on a terminal that shows the kept lines too: the two would mix.
  const bool showProgress = options.progress && !options.quiet && ::isatty(STDERR_FILENO) == 1 &&
                            !(options.output == "-" && ::isatty(STDOUT_FILENO) == 1);
  cli::TerminalProgress progress(stderr, showProgress, input.KnownSize());
  try {
    const filter::RunCounts counts =
        filter::RunFilterOnText(text, textOutput, conditions, progress, options.reading);
    progress.Erase();
    if (!options.quiet)
      // The run has succeeded whether or not its summary can be shown.
      (void)std::fprintf(stderr, "Lines Kept: %lld\nLines Removed: %lld\n",
                         static_cast<long long>(counts.kept),
                         static_cast<long long>(counts.removed));
    return 0;
  } catch (...) {
    // The output goes with the OutputFile if the run created it.
    progress.Erase();
    throw;
  }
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
    default:
      return text;
  }
}

// The program proper; main only makes sure that nothing escapes it unreported.
int RunProgram(int argc, char** argv) {
  // Started with standard error closed, the output file would take its number and receive the
  // messages.
  platform::OpenClosedStandardDescriptors();
  // A locale that is not installed leaves the C locale, as it does for every program.
  (void)std::setlocale(LC_ALL, "");
  const auto parsed = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* usage = std::get_if<cli::UsageError>(&parsed))
    return Fail(usage->message + " (try 'sievix-cli --help')");
  const auto& options = std::get<cli::CliOptions>(parsed);
  if (options.help)
    return Print(cli::kUsageText);
  if (options.version)
    return Print(std::string("sievix-cli ") + platform::kVersionText + "\n");
  HandleInterruptions();
  try {
    return Run(options);
  } catch (const filter::FilterError& error) {
    return Fail(Describe(error));
  } catch (const std::bad_alloc&) {
    return Fail("out of memory (--max-line can stop at a shorter line)");
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunProgram(argc, argv);
  } catch (...) {
    return Fail("unexpected failure");
  }
}
