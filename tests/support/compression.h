#pragma once
// Compressed test inputs, made by the same libraries the program reads them with, so that the
// tests need no compressing program.

#include "input/decompression.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sievix::testing {

// text as one stream of the format: a gzip member, an xz stream, a zstd or lz4 frame (with
// their content checksums) or a bzip2 stream.
std::string Compress(filter::Compression compression, std::string_view text);

// text as one lz4 legacy frame, as lz4 -l writes it: its magic number, then blocks of 8 MiB of
// text (the last of less), each compressed on its own behind its compressed size.
std::string Lz4Legacy(std::string_view text);

// text as a zstd frame whose window is 2 to the power windowLog (up to 31), as zstd --long
// writes it when it cannot know the text's size beforehand.
std::string ZstdWithWindow(std::string_view text, int windowLog);

// text as an xz stream whose header asks for a dictionary of dictionaryMiB MiB (a power of two),
// whatever its data needed.
std::string XzWithDictionary(std::string_view text, std::uint32_t dictionaryMiB);

// A skippable frame (zstd's and lz4's) holding content.
std::string SkippableFrame(std::string_view content);

// A zstd frame that stands for copies of piece, over and over, size bytes in all: a few
// kilobytes that grow into as much as asked.
std::string ZstdBomb(std::string_view piece, std::size_t size);

// text, in the encoding named from, in the encoding named to, by the system's converter: not by
// the code under test.
std::string Encoded(std::string_view text, const char* from, const char* to);

}  // namespace sievix::testing
