#pragma once
// The input file as the system gives it: every byte of an input comes in through this one class.
// It closes itself; every failure throws FilterError with the file's name and the reason.
//
// An ordinary file that ends before the size it had when it was opened has been cut short while
// the run read it: Read and ReadAt throw InputChanged, so that every way of reading it (read or
// mapped, on one thread or several, decoded, decompressed, a part) stops alike rather than take
// a prefix for the whole. (The mapped reading, which does not come through here, checks the
// same.) A file that grows is read to its new end.

#include "input/byte_source.h"
#include "platform/posix/unique_fd.h"
#include "text/byte_range.h"
#include "text/filter_error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace sievix::filter {

// How much one read from the input asks for: small enough for a block to stay in the
// processor's cache while it is searched and written.
inline constexpr std::size_t kDefaultReadSize = std::size_t{256} << 10;

// What tells one ordinary file from every other on the machine, whatever names lead to it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class InputFile : public ByteSource {
 public:
  static InputFile Open(const std::string& path);
  // The same without waiting for a writer where a pipe stands at path: for a file that must be
  // an ordinary one, which the caller then tells by its Identity.
  static InputFile OpenWithoutWaiting(const std::string& path);
  static InputFile StandardInput();  // named "standard input" in messages

  InputFile(InputFile&& other) noexcept = default;
  InputFile& operator=(InputFile&&) = delete;

  // Reads up to size bytes into buffer; 0 only at the end of the input. Throws InputChanged at
  // an end that comes before the size the file had.
  std::size_t Read(char* buffer, std::size_t size) override;
  // The bytes Read has returned so far; after ReadOnlyRange, the offset in the file Read has
  // reached.
  std::uint64_t BytesRead() const { return bytesRead_; }
  // From now on Read reads the bytes of range and then ends, as if the file held them alone: for
  // a run over a part of an ordinary file. BytesRead starts at its beginning.
  void ReadOnlyRange(ByteRange range);
  // From now on, a Read that waits for a pipe or a terminal gives up with a Stopped error as soon
  // as the descriptor becomes readable: for a reader on another thread, which could otherwise
  // wait for a writer that never comes. -1 waits as before.
  void StopWaitingWhenReadable(int descriptor) { stopDescriptor_ = descriptor; }

  // Reads up to size bytes from offset on, as many as there are (fewer only at the end of the
  // file, or of the range that ReadOnlyRange set), without moving the file's position. Threads
  // may read at once. Throws InputChanged at an end that comes before the size the file had.
  std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) const;

  const std::string& Path() const { return path_; }
  int Descriptor() const { return descriptor_; }
  // The input's size when it is a regular file, else -1.
  off_t KnownSize() const { return knownSize_; }
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }
  bool IsRegularFile() const { return isRegular_; }
  // An ordinary file's identity; nothing for a pipe, a device or a socket.
  std::optional<FileIdentity> Identity() const {
    return isRegular_ ? std::optional<FileIdentity>(FileIdentity{device_, inode_}) : std::nullopt;
  }
  // An ordinary file this program opened by its path, so that reading it at any offset reads
  // what the run is asked to read (standard input may have been read into already).
  bool ReadableAtAnyOffset() const { return owned_.Valid() && isRegular_; }

 private:
  InputFile(platform::UniqueFd owned, int descriptor, std::string path);
  // At an end that Read or ReadAt met at offset: throws InputChanged when the file is an
  // ordinary one that is now shorter than it was, and offset lies before the size it had and
  // before the end of the range read. (A file whose size says nothing of its length, as sysfs's
  // do, keeps its size and ends where it ends.)
  void CheckEndAt(std::uint64_t offset) const;

  platform::UniqueFd owned_;  // not for standard input, which stays open
  int descriptor_;
  std::string path_;
  off_t knownSize_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool isRegular_ = false;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t readEnd_ = UINT64_MAX;  // where Read ends
  // The offset in the file where Read goes on: standard input may have been read into before.
  std::uint64_t position_ = 0;
  int stopDescriptor_ = -1;
};

}  // namespace sievix::filter
