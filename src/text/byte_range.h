#pragma once

#include <cstdint>

namespace sievix::filter {

// The bytes [begin, end) of a file, by their offsets.
struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

}  // namespace sievix::filter
