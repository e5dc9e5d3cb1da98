#pragma once
// Memory that the system maps for the filter's reading: a file's pages shared with the page
// cache instead of copied, and a buffer that grows without copying what it holds.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sievix::platform {

// A read-only mapping of a file from its start, guarded against the file being cut short while
// it is mapped: a read of a page that the file no longer has would end the process with SIGBUS;
// here that page and the rest of the mapping read as zeros from then on, and CutShort() tells.
// The guard is one handler for the whole process, whatever thread reads, installed with the
// first mapping; a fault that is not in a guarded mapping goes on to the handler that was there
// before, or ends the process as it would have. Each mapping is one of a handful guarded at once.
class FileMapping {
 public:
  // Maps the first size bytes (size > 0) of the file open on descriptor; nothing when the system
  // refuses or every guard is taken.
  static std::optional<FileMapping> Map(int descriptor, std::size_t size);

  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&&) = delete;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping();

  const char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

  // Whether every page of [from, from + size) is in the page cache, so that reading it waits
  // for no disk.
  bool Resident(std::size_t from, std::size_t size) const;
  // Maps the pages of [from, from + size) now, as reading them would, and tells how many page
  // faults that took: few where the system mapped them in large pieces. Nothing when the system
  // cannot do it (an old kernel, or a file cut short); reading the pages still maps them.
  std::optional<std::uint64_t> Populate(std::size_t from, std::size_t size) const;
  // Gives back the pages that lie wholly before offset: read no more, they stop counting as the
  // process's memory (the page cache keeps them).
  void Release(std::size_t offset);
  // Whether a read found the file shorter than the mapping (or a page it could not read).
  bool CutShort() const;

 private:
  FileMapping(char* data, std::size_t size, int guard) : data_(data), size_(size), guard_(guard) {}

  char* data_;
  std::size_t size_;
  int guard_;
  std::size_t released_ = 0;
};

// The page faults that the calling thread has taken without waiting for a disk: how many times
// the system had to step in while it read mapped memory.
std::uint64_t MinorFaultsOfThisThread();

// Bytes in anonymous memory that grows in place or is moved by the system's page tables, never
// copied, so that a buffer for one very long line takes little more than the line. Large ones
// are backed by huge pages where the system offers them: fewer faults as it is first written.
class GrowingBuffer {
 public:
  // Throws std::bad_alloc when the system has no memory for it.
  explicit GrowingBuffer(std::size_t capacity);
  GrowingBuffer(GrowingBuffer&& other) noexcept;
  GrowingBuffer& operator=(GrowingBuffer&&) = delete;
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;
  ~GrowingBuffer();

  char* Data() const { return data_; }
  std::size_t Capacity() const { return capacity_; }
  // Makes room for capacity bytes in all (no less than now), keeping what is held; the data may
  // move. Throws std::bad_alloc, the buffer unchanged.
  void Grow(std::size_t capacity);

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;  // rounded up to whole pages
};

}  // namespace sievix::platform
