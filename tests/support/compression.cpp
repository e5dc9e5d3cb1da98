/*
 * Builds compressed test inputs in memory, with one function per format that compresses a whole
 * string and throws std::runtime_error when its library reports a failure; Compress chooses among
 * them by filter::Compression. Each output buffer is sized before compressing and then cut to the
 * bytes actually written. The remaining functions make variants a reader must also handle: LZ4 in
 * an older block layout, zstd frames written without their content size or with a chosen window,
 * xz with a chosen dictionary size patched into its block header, skippable frames, text converted
 * between encodings, and a zstd stream that expands to a large size.
 */
#include "compression.h"

#include "platform/posix/locale_text.h"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lz4.h>
#include <lz4frame.h>
#include <lzma.h>
#include <optional>
#include <stdexcept>
#include <zstd.h>

namespace sievix::testing {

namespace {

std::string Gzip(std::string_view text) {
  // One stateless call with end of stream set has to write the whole gzip member into a buffer of
  // 1.5 times the input plus 1024 bytes; if it does not fit, the call fails and the function
  // throws.
  std::string out(text.size() + text.size() / 2 + 1024, '\0');
  isal_zstream stream;
  isal_deflate_stateless_init(&stream);
  stream.gzip_flag = IGZIP_GZIP;
  stream.end_of_stream = 1;
  // The library takes a non-const input pointer; the const is cast away only to match its
  // signature.
  stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<std::uint32_t>(text.size());
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = static_cast<std::uint32_t>(out.size());
  if (isal_deflate_stateless(&stream) != COMP_OK)
    throw std::runtime_error("gzip failed");
  out.resize(stream.total_out);
  return out;
}

std::string Xz(std::string_view text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t written = 0;
  // Preset 1 with a CRC64 check, written into a buffer of lzma's worst-case bound, so the single
  // call has room.
  if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &written,
                              out.size()) != LZMA_OK)
    throw std::runtime_error("xz failed");
  out.resize(written);
  return out;
}

std::string Zstd(std::string_view text) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  // The checksum flag makes the frame end with a content checksum that a reader can verify.
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const std::size_t written =
      ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  // The context is freed before the error check, so a throw does not leak it.
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(written) != 0)
    throw std::runtime_error("zstd failed");
  out.resize(written);
  return out;
}

std::string Bzip2(std::string_view text) {
  // The buffer allows 1% plus 1024 bytes over the input size for the single call.
  std::string out(text.size() + text.size() / 100 + 1024, '\0');
  auto written = static_cast<unsigned>(out.size());
  // The bzip2 call takes non-const pointers, so the text is copied into a string it may use.
  std::string in(text);
  // Block size 1 (100k), verbosity 0 and work factor 0, which selects the library's default.
  if (BZ2_bzBuffToBuffCompress(out.data(), &written, in.data(), static_cast<unsigned>(in.size()), 1,
                               0, 0) != BZ_OK)
    throw std::runtime_error("bzip2 failed");
  out.resize(written);
  return out;
}

std::string Lz4(std::string_view text) {
  LZ4F_preferences_t preferences{};
  // The content checksum is enabled, so the frame ends with a checksum of the whole text.
  preferences.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
  std::string out(LZ4F_compressFrameBound(text.size(), &preferences), '\0');
  const std::size_t written =
      LZ4F_compressFrame(out.data(), out.size(), text.data(), text.size(), &preferences);
  if (LZ4F_isError(written) != 0)
    throw std::runtime_error("lz4 failed");
  out.resize(written);
  return out;
}

// Four bytes, little endian.
std::string LittleEndian(std::uint32_t value) {
  // Low byte first: 0x01020304 gives the bytes 04 03 02 01.
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  return bytes;
}

}  // namespace

std::string Lz4Legacy(std::string_view text) {
  // The text is split into 8 MiB pieces that are each compressed on their own; empty text gives
  // just the four leading bytes.
  constexpr std::size_t kBlock = std::size_t{8} << 20;
  std::string out = LittleEndian(0x184C2102);
  for (std::size_t at = 0; at < text.size(); at += kBlock) {
    const std::string_view piece = text.substr(at, kBlock);
    std::string block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(piece.size()))),
                      '\0');
    const int written = LZ4_compress_default(
        piece.data(), block.data(), static_cast<int>(piece.size()), static_cast<int>(block.size()));
    if (written <= 0)
      throw std::runtime_error("lz4 failed");
    // Each block is preceded by its compressed length as four bytes, little endian.
    out += LittleEndian(static_cast<std::uint32_t>(written)) +
           block.substr(0, static_cast<std::size_t>(written));
  }
  return out;
}

std::string ZstdWithWindow(std::string_view text, int windowLog) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  // The window is given as a power of two, so windowLog 23 means an 8 MiB window.
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  // The buffer allows 1024 bytes beyond zstd's bound, so the streaming calls have room for the
  // whole frame.
  std::string out(ZSTD_compressBound(text.size()) + 1024, '\0');
  ZSTD_outBuffer output{out.data(), out.size(), 0};
  // Given in two calls, so that the frame's header is written before the size is known.
  ZSTD_inBuffer input{text.data(), text.size(), 0};
  std::size_t left = ZSTD_compressStream2(context, &output, &input, ZSTD_e_continue);
  do {
    // Repeated until zstd reports nothing left to flush; an error also ends the loop and is thrown
    // once the context is freed.
    left = ZSTD_compressStream2(context, &output, &input, ZSTD_e_end);
  } while (ZSTD_isError(left) == 0 && left != 0);
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(left) != 0)
    throw std::runtime_error("zstd failed");
  out.resize(output.pos);
  return out;
}

std::string XzWithDictionary(std::string_view text, std::uint32_t dictionaryMiB) {
  std::string stream = Xz(text);
  // The block header follows the stream header (12 bytes): its size, its flags, then the
  // LZMA2 filter (0x21, one byte of properties: the dictionary's size), padding and CRC32.
  constexpr std::size_t kBlock = 12;
  // The first byte of the block header gives its size in 4-byte units minus one, so a byte of 2
  // means 12 bytes.
  const std::size_t headerSize = (static_cast<unsigned char>(stream[kBlock]) + 1) * 4;
  // The search starts after the size and flags bytes and must land within the header, on a filter
  // whose properties size is 1.
  const std::size_t filter = stream.find('\x21', kBlock + 2);
  if (filter == std::string::npos || filter > kBlock + headerSize || stream[filter + 1] != '\x01')
    throw std::runtime_error("no LZMA2 filter in the xz block header");
  // The code of a power of two 2^n bytes is 2 (n - 12).
  int code = 0;
  // Picks the smallest even code whose dictionary holds the requested size: 8 MiB = 2^23 gives 22,
  // and 0 MiB gives 0.
  while ((std::uint64_t{1} << (code / 2 + 12)) < (std::uint64_t{dictionaryMiB} << 20))
    code += 2;
  stream[filter + 2] = static_cast<char>(code);
  // The header's CRC32 is recomputed over all but its last four bytes and stored low byte first,
  // so it still matches the patched header.
  const std::uint32_t crc =
      lzma_crc32(reinterpret_cast<const std::uint8_t*>(stream.data() + kBlock), headerSize - 4, 0);
  for (int i = 0; i < 4; ++i)
    stream[kBlock + headerSize - 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  return stream;
}

std::string SkippableFrame(std::string_view content) {
  // A four-byte value, then the content's length as four bytes, then the content itself.
  return LittleEndian(0x184D2A50) + LittleEndian(static_cast<std::uint32_t>(content.size())) +
         std::string(content);
}

std::string Compress(filter::Compression compression, std::string_view text) {
  switch (compression) {
    case filter::Compression::Gzip:
      return Gzip(text);
    case filter::Compression::Xz:
      return Xz(text);
    case filter::Compression::Zstd:
      return Zstd(text);
    case filter::Compression::Bzip2:
      return Bzip2(text);
    case filter::Compression::Lz4:
      return Lz4(text);
    // None gives the text back unchanged; the return after the switch also covers any value not
    // listed.
    case filter::Compression::None:
      break;
  }
  return std::string(text);
}

std::string Encoded(std::string_view text, const char* from, const char* to) {
  // A conversion that produces nothing is turned into an exception, so callers always get text
  // back.
  const std::optional<std::string> converted = platform::ConvertText(text, from, to);
  if (!converted)
    throw std::runtime_error("no conversion");
  return *converted;
}

std::string ZstdBomb(std::string_view piece, std::size_t size) {
  ZSTD_CStream* stream = ZSTD_createCStream();
  ZSTD_initCStream(stream, 1);
  std::string chunk;
  // The chunk is made of whole repeats of the piece and is at least 1 MiB long.
  while (chunk.size() < (std::size_t{1} << 20))
    chunk += piece;
  std::string out;
  std::string buffer(ZSTD_CStreamOutSize(), '\0');
  std::size_t left = size;
  // Exactly size bytes are fed in chunk-sized slices, with the last one shorter: a 1 MiB chunk and
  // a size of 2.5 MiB give slices of 1, 1 and 0.5 MiB.
  while (left > 0) {
    const std::size_t now = std::min(left, chunk.size());
    ZSTD_inBuffer in{chunk.data(), now, 0};
    while (in.pos < in.size) {
      ZSTD_outBuffer outBuffer{buffer.data(), buffer.size(), 0};
      // The output buffer holds only one recommended output size, so it is drained into out after
      // every call.
      ZSTD_compressStream(stream, &outBuffer, &in);
      out.append(buffer.data(), outBuffer.pos);
    }
    left -= now;
  }
  for (;;) {
    ZSTD_outBuffer outBuffer{buffer.data(), buffer.size(), 0};
    // Flushing repeats until endStream reports that nothing remains, which completes the frame.
    const std::size_t remaining = ZSTD_endStream(stream, &outBuffer);
    out.append(buffer.data(), outBuffer.pos);
    if (remaining == 0)
      break;
  }
  ZSTD_freeCStream(stream);
  return out;
}

}  // namespace sievix::testing
