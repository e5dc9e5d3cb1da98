#pragma once
// sievix-cli's progress line on a terminal: bytes done of the total when known, lines, rate.
// Redrawn a few times a second and erased when the run ends.

#include "run/filter_run.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace sievix::cli {

class TerminalProgress : public filter::RunProgress {
 public:
  // totalBytes < 0 when the input's size is not known (a pipe). Draws nothing when !enabled.
  // firstByte: where in the file the bytes to be done begin (a part of it).
  TerminalProgress(std::FILE* terminal, bool enabled, std::int64_t totalBytes,
                   std::uint64_t firstByte = 0);
  ~TerminalProgress() override;

  void YieldToWindow() override;
  void ShowLinesExamined(std::int64_t examined) override { lines_ = examined; }
  void ShowBytesRead(std::uint64_t bytesRead) override { bytesRead_ = bytesRead; }

  // The bytes done so far, shown or not: those read since firstByte.
  std::uint64_t BytesDone() const { return bytesRead_ > firstByte_ ? bytesRead_ - firstByte_ : 0; }

  // Removes the progress line, if one is shown.
  void Erase();

 private:
  void Draw(std::chrono::steady_clock::time_point now);

  std::FILE* terminal_;
  bool enabled_;
  std::int64_t totalBytes_;
  std::uint64_t firstByte_;
  std::uint64_t bytesRead_ = 0;
  std::int64_t lines_ = 0;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace sievix::cli
