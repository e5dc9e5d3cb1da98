/*
 * Keeps one progress line on the terminal, overwritten in place. The run reports bytes and lines
 * of the current input through the Show methods, while StartInput and EndInput bracket each input
 * and EndInput folds its totals into the run's. YieldToWindow redraws at most every 250 ms, and
 * the destructor erases whatever line is left.
 */
#include "cli/terminal_progress.h"

#include <fmt/format.h>

namespace sievix::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

double Mebibytes(double bytes) {
  return bytes / (1024.0 * 1024.0);
}

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* terminal, bool enabled, std::int64_t totalBytes,
                                   std::uint64_t firstByte, std::size_t inputs)
    : terminal_(terminal),
      enabled_(enabled),
      totalBytes_(totalBytes),
      firstByte_(firstByte),
      inputs_(inputs),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

TerminalProgress::~TerminalProgress() {
  Erase();
}

void TerminalProgress::YieldToWindow() {
  // Called once for every block of lines, so the clock is cheap enough to read each time.
  if (!enabled_)
    return;
  // lastDraw_ starts at start_, so the first line appears only after one full interval.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ >= kRedrawInterval)
    Draw(now);
}

void TerminalProgress::StartInput(std::size_t index, std::string_view name) {
  index_ = index;
  name_ = name == "-" ? "standard input" : std::string(name);
}

void TerminalProgress::EndInput(std::size_t /*index*/, const filter::RunCounts& counts) {
  // InputBytesDone leaves out bytes before firstByte; the per-input values then restart at zero
  // for the next input.
  bytesBefore_ += InputBytesDone();
  linesBefore_ += counts.examined;
  bytesRead_ = 0;
  lines_ = 0;
}

void TerminalProgress::Draw(std::chrono::steady_clock::time_point now) {
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const auto done = static_cast<double>(BytesDone());
  const double rate = seconds > 0 ? Mebibytes(done) / seconds : 0;
  const std::int64_t lines = linesBefore_ + lines_;
  std::string line =
      inputs_ > 1 ? fmt::format("{} ({} of {}): ", name_, index_ + 1, inputs_) : std::string();
  // With a known total, 50 MiB done of 200 shows "50 of 200 MiB (25%)"; an unknown total shows
  // only the amount done.
  if (totalBytes_ > 0) {
    line += fmt::format("{:.0f} of {:.0f} MiB ({:.0f}%), {} lines, {:.0f} MiB/s", Mebibytes(done),
                        Mebibytes(static_cast<double>(totalBytes_)),
                        100.0 * done / static_cast<double>(totalBytes_), lines, rate);
  } else {
    line += fmt::format("{:.0f} MiB, {} lines, {:.0f} MiB/s", Mebibytes(done), lines, rate);
  }
  // A progress line that cannot be shown is no failure of the run.
  (void)std::fputs(("\r\033[K" + line).c_str(), terminal_);
  (void)std::fflush(terminal_);
  shown_ = true;
}

void TerminalProgress::Erase() {
  if (!shown_)
    return;
  (void)std::fputs("\r\033[K", terminal_);
  (void)std::fflush(terminal_);
  shown_ = false;
}

}  // namespace sievix::cli
