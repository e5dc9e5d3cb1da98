// sievix-cli: the line filter for pipelines and files of any size.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/terminal_progress.h"
#include "filter/text_files.h"
#include "sievix/version.h"

namespace {

using namespace sievix;

constexpr int kFailure = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "sievix-cli: %s\n", message.c_str());
  return kFailure;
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

  const bool showProgress = options.progress && !options.quiet && ::isatty(STDERR_FILENO) == 1;
  cli::TerminalProgress progress(stderr, showProgress, input.KnownSize());
  try {
    const filter::RunCounts counts =
        filter::RunFilterOnFiles(input, *output, options.conditions, progress, options.lineEnds);
    progress.Erase();
    if (!options.quiet)
      std::fprintf(stderr, "Lines Kept: %lld\nLines Removed: %lld\n",
                   static_cast<long long>(counts.kept), static_cast<long long>(counts.removed));
    return 0;
  } catch (...) {
    progress.Erase();
    // A half-written file that did not exist before the run would look like a result.
    if (output->Created()) std::remove(options.output.c_str());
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
  try {
    return Run(options);
  } catch (const filter::FilterError& error) {
    return Fail(error.Path() + ": " + error.Reason());
  }
}
