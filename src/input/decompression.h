#pragma once
// Compressed input, told by its first bytes and never by its name, and read as the text it
// holds; archives of several files, told the same way, are refused. Each decompressor is a
// ByteSource over the compressed bytes, so it can be fed any bytes on its own.

#include "input/byte_source.h"
#include "text/filter_error.h"
#include "text/text_form.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sievix::filter {

// "gzip", "xz", ...; "" for None.
std::string_view CompressionName(Compression compression);

// The compression whose signature begins head (the first bytes of an input), past any skippable
// frames (zstd's and lz4's: the frame after them tells which); None when none does, also when
// head is too short to tell.
Compression CompressionOf(std::string_view head);

// The kind of archive head begins ("zip", "7z", "RAR", "tar"), or "" for anything else. A tar
// header takes 512 bytes to be told.
std::string_view ArchiveKindOf(std::string_view head);

// Whether head, all that has come of an input so far, is too short to tell its compression or
// whether it is an archive: more bytes, if there are any, could change the answer. A head that
// holds a line end early is plain text however it goes on, so that a pipe's first line is not
// held back.
bool TooShortToTell(std::string_view head);

// What a decompressor throws: damaged data (DamagedData) or data that needs more memory than
// allowed (MemoryLimit), in a format that is known although the text's form may not be yet.
class DecompressionError : public FilterError {
 public:
  DecompressionError(FilterErrorKind kind, const std::string& inputPath, std::string reason,
                     filter::Compression compression)
      : FilterError(kind, inputPath, std::move(reason)), compression_(compression) {}
  filter::Compression Compression() const { return compression_; }

 private:
  filter::Compression compression_;
};

// How much memory a decompressor may take unless told otherwise: zstd's windows and xz's
// dictionaries of every level of their programs fit (zstd --ultra -22 and --long take 128 MiB,
// xz -9 64 MiB), and a run stays well within an ordinary machine's memory.
inline constexpr std::uint64_t kDefaultDecompressionMemory = std::uint64_t{256} << 20;

// A source of the bytes that the compressed bytes of source stand for. Streams of the same
// format one after another (several gzip members, concatenated xz streams, zstd and lz4 frames,
// skippable ones and lz4's legacy frames included) are read as one, and so are zero bytes after
// the last gzip member. Damaged data, data cut short and data followed by anything else throw
// FilterError (DamagedData) naming inputPath and the offset in the compressed bytes where the
// fault was found. A zstd frame whose window, or an xz stream whose dictionary, needs more than
// memoryLimit bytes throws FilterError (MemoryLimit) saying how much it needs; the other formats
// need a few MiB at most.
std::unique_ptr<ByteSource> Decompressor(Compression compression, ByteSource& source,
                                         const std::string& inputPath,
                                         std::uint64_t memoryLimit = kDefaultDecompressionMemory);

}  // namespace sievix::filter
