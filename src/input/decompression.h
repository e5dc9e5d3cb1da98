#pragma once
// Compressed input, told by its first bytes and never by its name, and read as the text it
// holds; archives of several files, told the same way, are refused. Each decompressor is a
// ByteSource over the compressed bytes, so it can be fed any bytes on its own.

#include "input/byte_source.h"
#include "text/text_form.h"

#include <memory>
#include <string>
#include <string_view>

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

// A source of the bytes that the compressed bytes of source stand for. Streams of the same
// format one after another (several gzip members, concatenated xz streams, zstd and lz4 frames,
// skippable ones and lz4's legacy frames included) are read as one, and so are zero bytes after
// the last gzip member. Damaged data, data cut short and data followed by anything else throw
// FilterError (DamagedData) naming inputPath and the offset in the compressed bytes where the
// fault was found.
std::unique_ptr<ByteSource> Decompressor(Compression compression, ByteSource& source,
                                         const std::string& inputPath);

}  // namespace sievix::filter
