#pragma once
// Bytes that come one after another: the input file itself, or a stage of the input that
// decompresses or decodes the bytes of the source before it. Each stage is a source of its own,
// so that it can be read, tested and fed odd inputs alone.

#include <cstddef>
#include <cstring>
#include <memory>

namespace sievix::filter {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to size bytes (size > 0) into buffer; 0 only at the end. Throws FilterError.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// The bytes a stage has read from its source and not used yet, at most capacity of them: what a
// decompressor or decoder works from, a character or a block at a time.
class HeldBytes {
 public:
  HeldBytes(ByteSource& source, std::size_t capacity)
      : source_(source),
        capacity_(capacity),
        bytes_(std::make_unique_for_overwrite<char[]>(capacity)) {}

  const char* In() const { return bytes_.get() + begin_; }
  std::size_t InSize() const { return end_ - begin_; }
  // The stage has taken count bytes of what is held.
  void Use(std::size_t count) { begin_ += count; }
  // Whether the source has ended (what is held is then all there is).
  bool Ended() const { return ended_; }

  // Whether at least count bytes are held, reading more as needed; false when the source ends
  // first.
  bool Hold(std::size_t count) {
    while (InSize() < count && !ended_) {
      std::memmove(bytes_.get(), In(), InSize());
      end_ -= begin_;
      begin_ = 0;
      const std::size_t got = source_.Read(bytes_.get() + end_, capacity_ - end_);
      ended_ = got == 0;
      end_ += got;
    }
    return InSize() >= count;
  }

 private:
  ByteSource& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> bytes_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace sievix::filter
