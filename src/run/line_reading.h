#pragma once
// How a run reads its input's lines: the line-end rule and limit, and the sizes and threads it
// reads them with.

#include "input/input_file.h"
#include "text/line_ends.h"

#include <cstddef>
#include <cstdint>

namespace sievix::filter {

// An ordinary file at least this large is filtered on every core, in chunks of this size: like
// a block, small enough to stay in the processor's cache while it is read and searched.
inline constexpr std::uint64_t kDefaultParallelFrom = std::uint64_t{8} << 20;
inline constexpr std::size_t kDefaultChunkSize = std::size_t{256} << 10;

// How an ordinary file whose text is its own bytes is read.
enum class FileReading {
  // Mapped where that costs less than read(): the file's pages are in memory and the system
  // maps them in large pieces; read() from where that stops being so.
  Auto,
  Read,    // read() into the run's buffer
  Mapped,  // mapped wherever the system allows it, whatever it costs (for tests)
};

// The line ends and the longest line (LineSplitting), and how the lines are read.
struct LineReading : LineSplitting {
  // Smaller sizes exist so that tests can put line ends across reads and chunks.
  std::size_t readSize = kDefaultReadSize;
  // Ordinary files from this size on are filtered on several threads; 0 never.
  std::uint64_t parallelFrom = kDefaultParallelFrom;
  std::size_t chunkSize = kDefaultChunkSize;
  // For the chunks: at most one for each core the program may use; 0 for one on every core.
  unsigned threads = 0;
  FileReading fileReading = FileReading::Auto;
};

}  // namespace sievix::filter
