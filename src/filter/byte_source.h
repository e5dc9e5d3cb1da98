#pragma once
// Bytes that come one after another: the input file itself, or a stage of the input that
// decompresses or decodes the bytes of the source before it. Each stage is a source of its own,
// so that it can be read, tested and fed odd inputs alone.

#include <cstddef>

namespace sievix::filter {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to size bytes (size > 0) into buffer; 0 only at the end. Throws FilterError.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

}  // namespace sievix::filter
