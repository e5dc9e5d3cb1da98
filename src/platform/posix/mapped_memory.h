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
  // Maps the pages of [from, from + size) now, in one call rather than a fault for each piece.
  // A hint: where the system cannot (an old kernel, a file cut short), reading maps them.
  void Populate(std::size_t from, std::size_t size) const;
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

// Bytes in anonymous memory that grows in place or is moved by the system's page tables, never
// copied, so that a buffer for one very long line takes little more than the line. (Not backed
// by huge pages on purpose: getting them can stall the first write for seconds while the system
// compacts its memory.)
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
  // Makes [from, from + size) memory of the process's own now, in one call rather than a fault
  // for each page as it is first written. A hint: without it, writing does the same.
  void Populate(std::size_t from, std::size_t size);

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;  // rounded up to whole pages
};

}  // namespace sievix::platform
