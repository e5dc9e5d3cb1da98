// sievix-cli: the line filter for pipelines and files of any size.

#include "cli/cli_options.h"
#include "cli/terminal_progress.h"
#include "filter/text_files.h"
#include "sievix/version.h"

#include <clocale>
#include <csignal>
#include <cstdio>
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
  std::fprintf(stderr, "sievix-cli: %s\n", message.c_str());
  return kFailure;
}

// The output file this run created, while it is being written: an interrupted run removes it,
// so that no half-written file looks like a result.
const char* volatile createdOutput = nullptr;

extern "C" void OnInterrupt(int signalNumber) {
  if (createdOutput != nullptr)
    ::unlink(createdOutput);
  constexpr char kMessage[] = "sievix-cli: interrupted\n";
  [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(128 + signalNumber);
}

void RemoveOutputOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    ::sigaction(signalNumber, &action, nullptr);
}

int Run(const cli::CliOptions& options) {
  filter::InputFile input = options.input == "-" ? filter::InputFile::StandardInput()
                                                 : filter::InputFile::Open(options.input);
  std::optional<filter::OutputFile> output;
  try {
    output.emplace(options.output == "-"
                       ? filter::OutputFile::StandardOutput(input)
                       : filter::OutputFile::Create(options.output,
                                                    options.force ? filter::ExistingOutput::Replace
                                                                  : filter::ExistingOutput::Refuse,
                                                    input));
  } catch (const filter::FilterError& error) {
    if (error.Reason() == filter::kExistsReason)
      return Fail(error.Path() + ": the file exists already (--force replaces it)");
    throw;
  }

  if (output->Created())
    createdOutput = options.output.c_str();

  // Not on a terminal that shows the kept lines too: the two would mix.
  const bool showProgress = options.progress && !options.quiet && ::isatty(STDERR_FILENO) == 1 &&
                            !(options.output == "-" && ::isatty(STDOUT_FILENO) == 1);
  cli::TerminalProgress progress(stderr, showProgress, input.KnownSize());
  try {
    const filter::RunCounts counts =
        filter::RunFilterOnFiles(input, *output, options.conditions, progress, options.lineEnds);
    progress.Erase();
    createdOutput = nullptr;
    if (!options.quiet)
      std::fprintf(stderr, "Lines Kept: %lld\nLines Removed: %lld\n",
                   static_cast<long long>(counts.kept), static_cast<long long>(counts.removed));
    return 0;
  } catch (...) {
    progress.Erase();
    createdOutput = nullptr;
    // A half-written file that did not exist before the run would look like a result.
    if (output->Created())
      std::remove(options.output.c_str());
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const auto parsed = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* usage = std::get_if<cli::UsageError>(&parsed))
    return Fail(usage->message + " (try 'sievix-cli --help')");
  const auto& options = std::get<cli::CliOptions>(parsed);
  if (options.help) {
    std::fputs(cli::kUsageText, stdout);
    return std::fflush(stdout) == 0 ? 0 : kFailure;
  }
  if (options.version) {
    std::printf("sievix-cli %s\n", platform::kVersionText);
    return std::fflush(stdout) == 0 ? 0 : kFailure;
  }
  RemoveOutputOnInterrupt();
  try {
    return Run(options);
  } catch (const filter::FilterError& error) {
    return Fail(error.Path() + ": " + error.Reason());
  } catch (const std::bad_alloc&) {
    return Fail("out of memory (a line may be too long for this machine; see --line-ends)");
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
