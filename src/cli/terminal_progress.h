#pragma once
// sievix-cli's progress line on a terminal: bytes done of the total when known, lines, rate, for
// the whole run; with several inputs, the one being read first. Redrawn a few times a second and
// erased when the run ends.

#include "run/filter_run.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sievix::cli {

class TerminalProgress : public filter::RunProgress {
 public:
  // totalBytes < 0 when the inputs' size is not known (a pipe). Draws nothing when !enabled.
  // firstByte: where in the file the bytes to be done begin (a part of it). inputs: how many.
  TerminalProgress(std::FILE* terminal, bool enabled, std::int64_t totalBytes,
                   std::uint64_t firstByte = 0, std::size_t inputs = 1);
  ~TerminalProgress() override;

  void YieldToWindow() override;
  void ShowLinesExamined(std::int64_t examined) override { lines_ = examined; }
  void ShowBytesRead(std::uint64_t bytesRead) override { bytesRead_ = bytesRead; }

  void StartInput(std::size_t index, std::string_view name) override;
  void EndInput(std::size_t index, const filter::RunCounts& counts) override;

  // The bytes done so far in the whole run, shown or not: those read since firstByte.
  std::uint64_t BytesDone() const { return bytesBefore_ + InputBytesDone(); }
  // Those of the input being read, and its index.
  std::uint64_t InputBytesDone() const {
    return bytesRead_ > firstByte_ ? bytesRead_ - firstByte_ : 0;
  }
  std::size_t InputIndex() const { return index_; }

  // Removes the progress line, if one is shown.
  void Erase();

 private:
  void Draw(std::chrono::steady_clock::time_point now);

  std::FILE* terminal_;
  bool enabled_;
  std::int64_t totalBytes_;
  std::uint64_t firstByte_;
  std::size_t inputs_;
  std::size_t index_ = 0;
  std::string name_;
  std::uint64_t bytesRead_ = 0;  // of the input being read
  std::int64_t lines_ = 0;
  std::uint64_t bytesBefore_ = 0;  // of the inputs read before it
  std::int64_t linesBefore_ = 0;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace sievix::cli
