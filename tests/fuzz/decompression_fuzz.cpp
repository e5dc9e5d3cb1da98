// Each decompressor on its own. The input is
//   FP BYTES
// F names the format: g gzip, x xz, z zstd, b bzip2, l lz4 (another byte picks one by its value).
// In lower case, BYTES are the compressed bytes. In upper case they are text: each of its parts
// between '|' is made into a stream of the format by the library's own compressor, one after
// another, and where the format has skippable frames (zstd, lz4) a part that begins with '~' is
// one, its content the rest of the part. P, a Number (fuzz_support.h), chooses how the bytes are
// read, one way for each input so that the target runs many inputs a second: 0, whole, in reads
// of 64 KiB up to 2 MiB of text; any other, slowly, a source handing out P bytes at a time and
// a reader asking for P, up to 64 KiB.
// Properties:
// - the bytes decompress, or fail with a DamagedData error (or MemoryLimit, for a window beyond
//   kDecompressionMemory) that names the input and the format; nothing else is thrown;
// - streams made from text give that text, one after another, and skippable frames nothing,
//   however they come in (read whole, all of it; read slowly, as much as was read);
// - a decompression bomb read whole is read in the memory that tests/fuzz/decompression.options
//   allows, its text taken and dropped a read at a time.
// (That any compressed bytes give the same text read whole or a byte at a time, the text_input
// target checks, through the whole input stage.)

#include "compression.h"
#include "drained_source.h"
#include "fuzz_support.h"
#include "input/decompression.h"
#include "run/filter_run.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using sievix::filter::Compression;
using sievix::filter::CompressionName;
using sievix::filter::Decompressor;
using sievix::filter::FilterErrorKind;
using sievix::fuzz::Check;
using sievix::fuzz::Drain;
using sievix::fuzz::Drained;
using sievix::fuzz::PiecewiseSource;
using sievix::fuzz::Shown;

constexpr std::array kFormats = {Compression::Gzip, Compression::Xz, Compression::Zstd,
                                 Compression::Bzip2, Compression::Lz4};
const std::string kInputPath = "compressed.input";
// How much text each reading takes at most: enough to go past every buffer of the libraries, and
// for a bomb to show whether its text is held, yet quick to read.
constexpr std::size_t kSlowMost = std::size_t{64} << 10;
constexpr std::size_t kWholeMost = std::size_t{2} << 20;
constexpr std::size_t kWholeRead = std::size_t{64} << 10;
// A zstd or lz4 skippable frame (its magic number's last byte is free) holding content.
std::string SkippableFrame(std::string_view content) {
  std::string frame("\x50\x2a\x4d\x18", 4);
  const auto size = static_cast<std::uint32_t>(content.size());
  for (int shift = 0; shift < 32; shift += 8)
    frame.push_back(static_cast<char>((size >> shift) & 0xFF));
  return frame.append(content);
}

// Streams of the format made from the parts of text, and the text they stand for.
std::string Streams(Compression format, std::string_view text, std::string& meant) {
  const bool skippable = format == Compression::Zstd || format == Compression::Lz4;
  std::string streams;
  for (const std::string_view part : sievix::fuzz::SplitAll(text, '|')) {
    if (skippable && part.starts_with('~')) {
      streams += SkippableFrame(part.substr(1));
    } else {
      streams += sievix::testing::Compress(format, part);
      meant += part;
    }
  }
  return streams;
}

Drained Decompressed(Compression format, std::string_view bytes, std::size_t piece,
                     std::size_t readSize, std::size_t most) {
  PiecewiseSource source(bytes, piece);
  const std::unique_ptr<sievix::filter::ByteSource> decompressor =
      Decompressor(format, source, kInputPath, sievix::fuzz::kDecompressionMemory);
  return Drain(*decompressor, readSize, most, kSlowMost);
}

std::string Described(const Drained& drained) {
  const std::string end = drained.ended     ? "ended"
                          : drained.failure ? "failed: " + drained.failure->Reason()
                                            : "stopped";
  return std::to_string(drained.size) + " bytes, " + end;
}

template <typename Seen>
void CheckFailure(const Drained& drained, Compression format, const Seen& seen) {
  if (!drained.failure)
    return;
  const sievix::filter::FilterError& error = *drained.failure;
  const bool kindOfData =
      error.Kind() == FilterErrorKind::DamagedData || error.Kind() == FilterErrorKind::MemoryLimit;
  Check(kindOfData && error.Path() == kInputPath &&
            error.Reason().find(CompressionName(format)) != std::string::npos,
        "compressed data fails only as damaged data or data that needs more memory than "
        "allowed, naming the input and the format",
        [&] { return seen() + ": " + error.Reason(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = sievix::fuzz::AsText(data, size);
  if (input.empty())
    return 0;
  const auto lead = static_cast<unsigned char>(input[0]);
  const std::string lowered(1, static_cast<char>(std::tolower(lead)));
  const Compression format = kFormats[sievix::fuzz::Choice(lowered, 0, "gxzbl")];
  const std::size_t slow = sievix::fuzz::Number(input, 1, 0);
  const std::string_view rest = input.substr(std::min<std::size_t>(input.size(), 2));
  const auto seen = [&] {
    return std::string(CompressionName(format)) + ", input \"" + Shown(input) + "\"";
  };

  std::string meant;
  const bool madeHere = std::isupper(lead) != 0;
  const std::string bytes = madeHere ? Streams(format, rest, meant) : std::string(rest);

  const bool whole = slow == 0;
  const Drained read = whole ? Decompressed(format, bytes, bytes.size() + 1, kWholeRead, kWholeMost)
                             : Decompressed(format, bytes, slow, slow, kSlowMost);
  CheckFailure(read, format, seen);
  if (whole)
    CheckFlatHeap(read, seen);
  if (madeHere) {
    const bool gaveAll = read.ended && read.size == meant.size() && read.text == meant;
    const bool gaveSoFar =
        !whole && !read.ended && !read.failure && std::string_view(meant).starts_with(read.text);
    Check(gaveAll || gaveSoFar, "streams give the text they were made from",
          [&] { return seen() + ": \"" + Shown(read.text) + "\", " + Described(read); });
  }
  return 0;
}
