#pragma once
// What the targets of the input stage share: bytes handed out a few at a time, as a pipe or a
// slow disk would, and a source read to its end (or to a most), which either gives its text or
// fails with the engine's error, in memory that does not grow with the text.

#include "fuzz_support.h"
#include "input/byte_source.h"
#include "run/filter_run.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sanitizer/allocator_interface.h>
#include <string>
#include <string_view>

namespace sievix::fuzz {

// The bytes, at most piece of them a read.
class PiecewiseSource : public filter::ByteSource {
 public:
  PiecewiseSource(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t given = std::min({size, piece_, bytes_.size()});
    std::memcpy(buffer, bytes_.data(), given);
    bytes_.remove_prefix(given);
    return given;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

// What came of a source read to its end.
struct Drained {
  std::string text;        // its first bytes, as many as were kept
  std::uint64_t size = 0;  // of all it gave
  bool ended = false;      // the source said it had ended, within the most read
  std::optional<filter::FilterError> failure;
  // How much more heap was in use, at the most, than once the first mebibyte had come: a source
  // that runs in flat memory holds nothing more for the rest, however long it is.
  std::size_t heapGrowth = 0;
};

inline constexpr std::size_t kFirstMebibyte = std::size_t{1} << 20;

// The heap a reading may take on once its first mebibyte of text has come: a decompressor's
// windows and dictionaries are made for each stream as it begins, a few of them here and there.
inline constexpr std::size_t kFlatHeap = std::size_t{16} << 20;

// The memory the targets let a decompressor take: the bombs of the corpus fit (windows and
// dictionaries of 8 MiB), and a frame or stream that asks for more, wherever it begins, is
// refused (MemoryLimit) before the heap grows by kFlatHeap.
inline constexpr std::uint64_t kDecompressionMemory = std::uint64_t{12} << 20;

// Reads source with reads of readSize bytes until it ends, fails, or has given most bytes,
// keeping the first keep of them.
inline Drained Drain(filter::ByteSource& source, std::size_t readSize, std::uint64_t most,
                     std::size_t keep) {
  Drained drained;
  std::string buffer(readSize, '\0');
  std::optional<std::size_t> heapAfterFirst;
  try {
    while (drained.size < most) {
      const std::size_t got = source.Read(buffer.data(), readSize);
      Check(got <= readSize, "a read gives no more than it is asked for");
      if (got == 0) {
        drained.ended = true;
        break;
      }
      drained.size += got;
      if (drained.text.size() < keep)
        drained.text.append(buffer, 0, std::min(got, keep - drained.text.size()));
      if (drained.size >= kFirstMebibyte) {
        const std::size_t heap = __sanitizer_get_current_allocated_bytes();
        if (!heapAfterFirst)
          heapAfterFirst = heap;
        else if (heap > *heapAfterFirst)
          drained.heapGrowth = std::max(drained.heapGrowth, heap - *heapAfterFirst);
      }
    }
  } catch (const filter::FilterError& error) {
    drained.failure = error;
  }
  return drained;
}

// Checks that drained came in flat memory; seen() tells the input.
template <typename Seen>
void CheckFlatHeap(const Drained& drained, const Seen& seen) {
  Check(drained.heapGrowth < kFlatHeap, "a long text is read in flat memory", [&] {
    return seen() + ": " + std::to_string(drained.heapGrowth) + " bytes more heap after " +
           std::to_string(drained.size) + " bytes of text";
  });
}

// Whether the shorter of two texts begins the longer.
inline bool OneBeginsTheOther(std::string_view a, std::string_view b) {
  return a.size() <= b.size() ? b.starts_with(a) : a.starts_with(b);
}

// Two readings of the same bytes agree: both end having given the same, or both fail; one that
// stopped at its most has given no more than the other did in all. What each kept of its text
// begins what the other kept. (A read that meets damaged data drops what it made before it, so a
// failed reading may have given less than one that stopped.)
inline bool Agree(const Drained& a, const Drained& b) {
  const auto stopped = [](const Drained& d) { return !d.ended && !d.failure; };
  if (!OneBeginsTheOther(a.text, b.text))
    return false;
  if (stopped(a) || stopped(b)) {
    const Drained& early = stopped(a) ? a : b;
    const Drained& other = stopped(a) ? b : a;
    return !other.ended || early.size <= other.size;
  }
  if (a.ended != b.ended)
    return false;
  return !a.ended || a.size == b.size;
}

}  // namespace sievix::fuzz
