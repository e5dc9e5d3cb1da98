#pragma once
// A source read on a thread of its own, a few blocks ahead of its reader: decompressing or
// decoding on the second core while the first searches what came before.

#include "input/byte_source.h"

#include <cstdint>
#include <memory>

namespace sievix::filter {

class InputFile;

class ReadAhead : public ByteSource {
 public:
  // Starts reading source on a new thread, which also reads the file beneath it; nothing when
  // the system starts no thread (the caller then reads source itself).
  static std::unique_ptr<ReadAhead> Start(ByteSource& source, InputFile& file);
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The source's bytes in order; a failure of the source is thrown where it happened in them.
  std::size_t Read(char* buffer, std::size_t size) override;

  // The bytes of the file read by the time the bytes handed out so far were made.
  std::uint64_t FileBytesRead() const;

 private:
  class Thread;
  explicit ReadAhead(std::unique_ptr<Thread> thread);
  std::unique_ptr<Thread> thread_;
};

}  // namespace sievix::filter
