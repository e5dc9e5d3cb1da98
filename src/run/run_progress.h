#pragma once
// How a run talks to whoever waits for it. A run takes its input in blocks of whole lines, a
// read's worth at a time (a few hundred kilobytes, more only for a longer line).

#include "text/run_counts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sievix::filter {

class RunProgress {
 public:
  virtual ~RunProgress() = default;
  // Called once before every block is filtered.
  virtual void YieldToWindow() = 0;
  // Called after a block that took the count of lines examined past a multiple of 50, with
  // the last multiple of 50 passed (50, 100, 150, ...), and at no other time.
  virtual void ShowLinesExamined(std::int64_t examined) = 0;
  // Called after every read from the input, with the bytes read so far. For progress displays.
  virtual void ShowBytesRead(std::uint64_t /*bytesRead*/) {}
  // Polled after YieldToWindow; true stops the run before the block with a Stopped error.
  virtual bool StopRequested() { return false; }
  // Called before each input of a run is read (index from 0), with its name as the request gave
  // it. The counts and the bytes read that the calls above tell are then those of that input.
  virtual void StartInput(std::size_t /*index*/, std::string_view /*name*/) {}
  // Called when that input has been read to its end and its kept lines written, with its counts.
  virtual void EndInput(std::size_t /*index*/, const RunCounts& /*counts*/) {}
};

}  // namespace sievix::filter
