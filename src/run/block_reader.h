#pragma once
// The input in blocks of whole lines. An ordinary file read as its own bytes is mapped, window
// by window, where that is the cheaper way (see FileReading), and its blocks are handed out where
// they lie in it. Otherwise each read goes into the free space after what is held, and the
// unfinished line at the end of a block stays and rolls to the front before the next read, so no
// byte is copied twice. The buffer is not cleared (it is written before it is read) and grows
// only for a line longer than it, by a quarter at a time and without copying, never beyond what
// the longest line allowed needs.

#include "input/text_input.h"
#include "platform/posix/mapped_memory.h"
#include "run/line_reading.h"
#include "run/run_progress.h"
#include "run/window_ahead.h"
#include "text/filter_error.h"
#include "text/line_ends.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace sievix::filter {

class BlockReader {
 public:
  BlockReader(TextInput& input, const LineReading& reading, RunProgress& progress);

  // The next block of whole lines, or false at the end of the input; valid until the next
  // call. The last line of the input may lack its terminator. linesBefore counts the lines of
  // the blocks before, to name a line that is too long.
  bool Next(const char*& begin, const char*& end, std::int64_t linesBefore);

  // Cr or Lf once the first terminator (or the end of the input) has decided; Auto before.
  LineEnds Mode() const { return lineEnds_; }

  // Throws when the bytes handed out may not be the file's: a mapped file that was cut short
  // while it was read shows zeros where its pages went. Called before a block is used.
  void CheckBlock() const;

  // A write that failed because the block it wrote from is no longer there: the mapped file
  // was cut short meanwhile.
  bool WriteFailedOnInput(const FilterError& error) const;

 private:
  const char* Base() const { return mapped_ ? mapping_->Data() : buffer_->Data(); }
  // Decides the line ends from what is held, when they follow the input.
  void DecideLineEnds(const char* from, const char* heldEnd);
  bool TryMapping();
  void ChooseWay(std::size_t position);
  void Fill();
  bool PastTheMapping();
  void SwitchToMapping();
  void SwitchToReading();
  void MakeBuffer(std::size_t capacity);
  void Grow(std::size_t needed);

  TextInput& input_;
  LineEnds lineEnds_;
  std::size_t maxLineLength_;
  RunProgress& progress_;
  std::size_t readSize_;
  FileReading fileReading_;
  bool oneThread_;  // no thread beside the reader's own
  // What is held lies in the mapping (mapped_: the offsets below are the file's own) or in the
  // buffer, read in order from the input or, with a mapping, at offsets of the file.
  std::optional<platform::FileMapping> mapping_;
  std::unique_ptr<WindowAhead> ahead_;  // the next window of mapping_ made ready meanwhile
  bool mapped_ = false;
  std::size_t windowEnd_ = 0;  // where the way was last chosen for
  std::optional<platform::GrowingBuffer> buffer_;
  std::optional<std::uint64_t> readFrom_;  // the file offset of the next read at offsets
  std::size_t begin_ = 0;                  // of what is held and not yet handed out
  std::size_t end_ = 0;                    // of what is held
  std::size_t scanned_ = 0;                // no cut lies in [begin_, scanned_)
  bool endOfInput_ = false;
};

}  // namespace sievix::filter
