#include "input/decompression.h"

#include "text/filter_error.h"

#include <algorithm>
#include <array>
#include <bzlib.h>
#include <climits>
#include <cstdint>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <lz4.h>
#include <lz4frame.h>
#include <lzma.h>
#include <optional>
#include <string>
#include <thread>
// The frame's header and the memory it needs (exported by the shared library too).
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

namespace sievix::filter {

namespace {

struct Signature {
  std::string_view bytes;
  Compression compression;
};

using namespace std::string_view_literals;

// The first bytes of each format. Skippable frames before them are passed over (see
// SkippedAtHead).
constexpr std::array<Signature, 7> kSignatures = {{
    {"\x1f\x8b\x08"sv, Compression::Gzip},
    {"\xfd"
     "7zXZ\0"sv,
     Compression::Xz},
    {"\x28\xb5\x2f\xfd"sv, Compression::Zstd},
    {"\x04\x22\x4d\x18"sv, Compression::Lz4},
    // lz4's legacy frame, as lz4 -l and the Linux kernel's tools write it.
    {"\x02\x21\x4c\x18"sv, Compression::Lz4},
    // bzip2: "BZh", the block size, and a block's or the end's own signature.
    {"BZh?\x31\x41\x59\x26\x53\x59"sv, Compression::Bzip2},
    {"BZh?\x17\x72\x45\x38\x50\x90"sv, Compression::Bzip2},
}};

// zstd and lz4 share skippable frames: a magic number from 0x184D2A50 to 0x184D2A5F, the size of
// the content (32 bits, little endian), the content. Which of the two a file is, the first frame
// that is not skippable tells.
constexpr std::string_view kSkippableMagicEnd = "\x2a\x4d\x18"sv;
constexpr std::size_t kSkippableHeaderSize = 8;
// How far the head of an input is read to find its first frame that is not skippable; beyond,
// skippable frames are taken for zstd's, the format that writes them.
constexpr std::size_t kMostSkippedAtHead = std::size_t{1} << 20;

std::uint32_t LittleEndian32(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Whether bytes, as far as they go (up to four), begin a skippable frame's magic number.
bool BeginsSkippableMagic(std::string_view bytes) {
  if (bytes.empty() || (static_cast<unsigned char>(bytes[0]) & 0xF0) != 0x50)
    return false;
  const std::string_view rest = bytes.substr(1, kSkippableMagicEnd.size());
  return kSkippableMagicEnd.starts_with(rest);
}

// The bytes that skippable frames take at the start of head, whole frames or not; nothing when
// head ends within the first bytes of one (its magic number or its size).
std::optional<std::uint64_t> SkippedAtHead(std::string_view head) {
  std::uint64_t at = 0;
  while (at < head.size() && BeginsSkippableMagic(head.substr(at))) {
    if (head.size() - at < kSkippableHeaderSize)
      return std::nullopt;
    at += kSkippableHeaderSize + LittleEndian32(head.data() + at + 4);
  }
  return at;
}

struct ArchiveSignature {
  std::string_view bytes;
  std::string_view kind;
};

constexpr std::array<ArchiveSignature, 5> kArchiveSignatures = {{
    {"PK\x03\x04"sv, "zip"},
    {"PK\x05\x06"sv, "zip"},  // an empty one
    {"PK\x07\x08"sv, "zip"},  // one of a set of pieces
    {"7z\xbc\xaf\x27\x1c"sv, "7z"},
    {"Rar!\x1a\x07"sv, "RAR"},
}};

constexpr std::size_t kTarHeaderSize = 512;
// A tar header begins with the name of its first file, which holds no line end: a line end
// sooner than this tells text.
constexpr std::size_t kTarNameSize = 100;

// Whether the signature's byte at index fits: '?' in a signature stands for the digit of a
// bzip2 block size.
bool Fits(const Signature& signature, std::size_t index, unsigned char byte) {
  const char expected = signature.bytes[index];
  if (expected != '?')
    return static_cast<char>(byte) == expected;
  return byte >= '1' && byte <= '9';
}

// How many bytes of head fit the start of the signature.
std::size_t Fitting(const Signature& signature, std::string_view head) {
  std::size_t index = 0;
  while (index < signature.bytes.size() && index < head.size() &&
         Fits(signature, index, static_cast<unsigned char>(head[index])))
    ++index;
  return index;
}

// An octal number as tar writes it: leading blanks, digits, then a blank or NUL.
std::optional<std::uint32_t> TarOctal(std::string_view field) {
  std::size_t at = 0;
  while (at < field.size() && field[at] == ' ')
    ++at;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '7'; ++at, ++digits)
    value = value * 8 + static_cast<std::uint32_t>(field[at] - '0');
  if (digits == 0 || (at < field.size() && field[at] != ' ' && field[at] != '\0'))
    return std::nullopt;
  return value;
}

// Whether head begins with a tar header: its checksum (the sum of its bytes, the checksum's own
// field counted as blanks) tells one from any text.
bool IsTarHeader(std::string_view head) {
  if (head.size() < kTarHeaderSize)
    return false;
  constexpr std::size_t kChecksumAt = 148;
  constexpr std::size_t kChecksumSize = 8;
  const std::optional<std::uint32_t> stated = TarOctal(head.substr(kChecksumAt, kChecksumSize));
  if (!stated)
    return false;
  std::uint32_t unsignedSum = 0;
  std::int32_t signedSum = 0;  // what some old writers summed
  for (std::size_t i = 0; i < kTarHeaderSize; ++i) {
    const bool inChecksum = i >= kChecksumAt && i < kChecksumAt + kChecksumSize;
    const char byte = inChecksum ? ' ' : head[i];
    unsignedSum += static_cast<unsigned char>(byte);
    signedSum += static_cast<signed char>(byte);
  }
  return *stated == unsignedSum || static_cast<std::int32_t>(*stated) == signedSum;
}

constexpr std::size_t kCompressedReadSize = std::size_t{128} << 10;

// A library's call that has given nothing and taken nothing cannot be called again with the
// same: rather than loop for ever on a fault of its own, the data counts as damaged.
constexpr int kMostIdleCalls = 4;

// What every decompressor shares: the compressed bytes held, the offset in them, and the
// errors that name both.
class DecompressingSource : public ByteSource {
 public:
  DecompressingSource(ByteSource& source, const std::string& inputPath, Compression compression)
      : held_(source, kCompressedReadSize),
        inputPath_(inputPath),
        compression_(compression),
        format_(CompressionName(compression)) {}

 protected:
  const char* In() const { return held_.In(); }
  std::size_t InSize() const { return held_.InSize(); }
  // The decompressor has taken count bytes of what is held.
  void Use(std::size_t count) {
    held_.Use(count);
    offset_ += count;
  }
  // Whether compressed bytes are held, reading more when none are; false at the end.
  bool Refill() { return InSize() > 0 || Hold(1); }
  // Whether at least count bytes are held, reading more as needed; false when the compressed
  // input ends first.
  bool Hold(std::size_t count) { return held_.Hold(count); }
  // After a stream has ended: true when another of the same format follows, false at the end
  // of the input; anything else is damaged data.
  bool NextStreamFollows(std::string_view signature) {
    if (!Refill())
      return false;
    if (!Hold(signature.size()) || std::memcmp(In(), signature.data(), signature.size()) != 0)
      Fail("what follows the " + std::string(format_) + " data is not " + std::string(format_) +
           " data");
    return true;
  }

  // What one call of a frame decompressor did: the compressed bytes it took, the bytes it gave,
  // whether it ended a frame, and the library's word for a failure.
  struct FrameStep {
    std::size_t taken = 0;
    std::size_t produced = 0;
    bool frameEnded = false;
    const char* error = nullptr;
  };

  // The read of a format of frames one after another (zstd, lz4): step decompresses from what is
  // held (In, InSize) and answers with a FrameStep. The input may end only after a whole frame.
  template <typename Step>
  std::size_t ReadFrames(Step step) {
    int idle = 0;
    for (;;) {
      const bool haveInput = Refill();
      const FrameStep done = step();
      Use(done.taken);
      if (done.error != nullptr)
        Fail(done.error);
      if (done.taken > 0 || done.produced > 0)
        frameDone_ = done.frameEnded;
      if (done.produced > 0)
        return done.produced;
      if (!haveInput) {
        if (frameDone_)
          return 0;
        CutShort();
      }
      if (done.taken == 0 && ++idle > kMostIdleCalls)
        Fail("the data cannot be decompressed");
    }
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw DecompressionError(FilterErrorKind::DamagedData, inputPath_,
                             "damaged " + std::string(format_) + " data at byte " +
                                 std::to_string(offset_) + ": " + what,
                             compression_);
  }
  // The decompressor would need more memory than it is allowed.
  [[noreturn]] void NeedsMoreMemory(std::uint64_t needed, std::uint64_t allowed) const {
    const auto mebibytes = [](std::uint64_t bytes) {
      return std::to_string((bytes + (std::uint64_t{1} << 20) - 1) >> 20) + " MiB";
    };
    throw DecompressionError(FilterErrorKind::MemoryLimit, inputPath_,
                             "the " + std::string(format_) + " data needs " + mebibytes(needed) +
                                 " of memory to decompress, more than the " + mebibytes(allowed) +
                                 " allowed",
                             compression_);
  }
  [[noreturn]] void CutShort() const {
    throw DecompressionError(FilterErrorKind::DamagedData, inputPath_,
                             "the " + std::string(format_) + " data ends too soon, after byte " +
                                 std::to_string(offset_) + ": the file is cut short",
                             compression_);
  }

 private:
  HeldBytes held_;
  const std::string& inputPath_;
  Compression compression_;
  std::string_view format_;
  std::uint64_t offset_ = 0;  // of In() in the compressed bytes
  bool frameDone_ = false;    // ReadFrames: the last frame read has ended
};

const char* IsalError(int code) {
  switch (code) {
    case ISAL_INVALID_BLOCK:
      return "an invalid block";
    case ISAL_INVALID_SYMBOL:
      return "an invalid symbol";
    case ISAL_INVALID_LOOKBACK:
      return "an invalid distance";
    case ISAL_INVALID_WRAPPER:
      return "an invalid header";
    case ISAL_UNSUPPORTED_METHOD:
      return "an unknown compression method";
    case ISAL_INCORRECT_CHECKSUM:
      return "the checksum does not match";
    default:
      return "the data cannot be decompressed";
  }
}

// gzip by ISA-L's inflate, several times faster than zlib's. Each member's checksum and length
// are checked. Its header is read on its own first: inflate forgets what the header's first bytes
// said once a call ends, so a header cut between two reads (a pipe's) would be misread.
class GzipSource : public DecompressingSource {
 public:
  GzipSource(ByteSource& source, const std::string& inputPath)
      : DecompressingSource(source, inputPath, Compression::Gzip),
        state_(std::make_unique<inflate_state>()) {
    StartMember();
  }

  std::size_t Read(char* buffer, std::size_t size) override {
    size = std::min<std::size_t>(size, UINT32_MAX);
    int idle = 0;
    for (;;) {
      if (!inMember_) {
        if (ZerosToTheEnd() || !NextStreamFollows("\x1f\x8b"))
          return 0;
        StartMember();
      }
      const bool haveInput = Refill();
      state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(In()));
      state_->avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(InSize(), UINT32_MAX));
      const std::uint32_t given = state_->avail_in;
      if (!headerRead_) {
        const int result = isal_read_gzip_header(state_.get(), &header_);
        Use(given - state_->avail_in);
        headerRead_ = result == ISAL_DECOMP_OK;
        if (result != ISAL_DECOMP_OK && result != ISAL_END_INPUT)
          Fail(IsalError(result));
      } else {
        state_->next_out = reinterpret_cast<std::uint8_t*>(buffer);
        state_->avail_out = static_cast<std::uint32_t>(size);
        const int result = isal_inflate(state_.get());
        Use(given - state_->avail_in);
        if (result != ISAL_DECOMP_OK)
          Fail(IsalError(result));
        const std::size_t produced = size - state_->avail_out;
        if (state_->block_state == ISAL_BLOCK_FINISH)
          inMember_ = false;
        if (produced > 0)
          return produced;
        if (!inMember_)
          continue;
      }
      if (!haveInput)
        CutShort();
      if (given == state_->avail_in && ++idle > kMostIdleCalls)
        Fail(IsalError(0));
    }
  }

 private:
  // After a member: whether nothing but zero bytes follows it (tape and block padding, which
  // gzip -d reads too), taking them all; false, having taken none, when anything else comes.
  bool ZerosToTheEnd() {
    if (!Refill() || *In() != '\0')
      return false;
    while (Refill()) {
      const char* other =
          std::find_if(In(), In() + InSize(), [](char byte) { return byte != '\0'; });
      Use(static_cast<std::size_t>(other - In()));
      if (InSize() > 0)
        Fail("the zero bytes after the gzip data are followed by other bytes");
    }
    return true;
  }

  void StartMember() {
    isal_inflate_init(state_.get());
    isal_gzip_header_init(&header_);  // no room for the name, the comment or the extra field
    state_->crc_flag = ISAL_GZIP_NO_HDR_VER;
    headerRead_ = false;
    inMember_ = true;
  }

  std::unique_ptr<inflate_state> state_;
  isal_gzip_header header_{};
  bool headerRead_ = false;
  bool inMember_ = false;
};

const char* LzmaError(lzma_ret code) {
  switch (code) {
    case LZMA_MEM_ERROR:
      return "not enough memory to decompress it";
    case LZMA_MEMLIMIT_ERROR:
      return "it needs more memory than allowed";
    case LZMA_FORMAT_ERROR:
      return "not xz data";
    case LZMA_OPTIONS_ERROR:
      return "options this program cannot read";
    case LZMA_UNSUPPORTED_CHECK:
      return "an unknown kind of check";
    default:
      return "the data cannot be decompressed";
  }
}

// Beyond this, liblzma decompresses on one thread rather than hold more blocks in memory.
constexpr std::uint64_t kXzThreadsMemory = std::uint64_t{256} << 20;

// xz by liblzma; streams one after another (and the padding between them) are read as one.
class XzSource : public DecompressingSource {
 public:
  XzSource(ByteSource& source, const std::string& inputPath, std::uint64_t memoryLimit)
      : DecompressingSource(source, inputPath, Compression::Xz), memoryLimit_(memoryLimit) {
    // A file of several blocks (xz -T) is decompressed on every core; one of a single block,
    // as xz writes by default, on one.
    lzma_mt options{};
    options.flags = LZMA_CONCATENATED;
    options.threads = std::max(1u, std::thread::hardware_concurrency());
    options.memlimit_threading = std::min(kXzThreadsMemory, memoryLimit);
    options.memlimit_stop = memoryLimit;
    if (const lzma_ret result = lzma_stream_decoder_mt(&stream_, &options); result != LZMA_OK)
      Fail(LzmaError(result));
  }
  ~XzSource() override { lzma_end(&stream_); }
  XzSource(const XzSource&) = delete;
  XzSource& operator=(const XzSource&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    int idle = 0;
    while (!ended_) {
      const bool haveInput = Refill();
      stream_.next_in = reinterpret_cast<const std::uint8_t*>(In());
      stream_.avail_in = InSize();
      stream_.next_out = reinterpret_cast<std::uint8_t*>(buffer);
      stream_.avail_out = size;
      const std::size_t given = stream_.avail_in;
      const lzma_ret result = lzma_code(&stream_, haveInput ? LZMA_RUN : LZMA_FINISH);
      Use(given - stream_.avail_in);
      const std::size_t produced = size - stream_.avail_out;
      if (result == LZMA_STREAM_END)
        ended_ = true;
      else if (result == LZMA_BUF_ERROR && !haveInput)
        CutShort();
      else if (result == LZMA_MEMLIMIT_ERROR)
        NeedsMoreMemory(lzma_memusage(&stream_), memoryLimit_);
      else if (result != LZMA_OK)
        Fail(LzmaError(result));
      if (produced > 0)
        return produced;
      if (!ended_ && given == stream_.avail_in && ++idle > kMostIdleCalls)
        haveInput ? Fail(LzmaError(LZMA_PROG_ERROR)) : CutShort();
    }
    return 0;
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::uint64_t memoryLimit_;
  bool ended_ = false;
};

// zstd by libzstd, which reads frames one after another, skippable ones included. The memory a
// frame needs (its window, up to 2 GiB, and the buffers around it) is read from its header
// before the library takes it, and a frame that needs more than the limit is refused.
class ZstdSource : public DecompressingSource {
 public:
  ZstdSource(ByteSource& source, const std::string& inputPath, std::uint64_t memoryLimit)
      : DecompressingSource(source, inputPath, Compression::Zstd),
        context_(ZSTD_createDCtx()),
        memoryLimit_(memoryLimit) {
    if (context_ == nullptr)
      Fail("not enough memory to decompress it");
    // The largest window zstd has; the headers are checked against the limit itself.
    ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX_64);
  }
  ~ZstdSource() override { ZSTD_freeDCtx(context_); }
  ZstdSource(const ZstdSource&) = delete;
  ZstdSource& operator=(const ZstdSource&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    return ReadFrames([&] {
      if (frameStart_)
        CheckMemoryOfFrame();
      ZSTD_inBuffer in{In(), InSize(), 0};
      ZSTD_outBuffer out{buffer, size, 0};
      const std::size_t result = ZSTD_decompressStream(context_, &out, &in);
      if (in.pos > 0 || out.pos > 0)
        frameStart_ = result == 0;
      return FrameStep{in.pos, out.pos, result == 0,
                       ZSTD_isError(result) != 0 ? ZSTD_getErrorName(result) : nullptr};
    });
  }

 private:
  // Where a frame begins: the memory its header asks for (a header cut short or damaged is the
  // library's to report).
  void CheckMemoryOfFrame() {
    Hold(ZSTD_FRAMEHEADERSIZE_MAX);
    ZSTD_frameHeader header{};
    if (ZSTD_getFrameHeader(&header, In(), InSize()) != 0 || header.frameType != ZSTD_frame)
      return;
    const std::uint64_t needed = ZSTD_estimateDStreamSize_fromFrame(In(), InSize());
    if (ZSTD_isError(needed) == 0 && needed > memoryLimit_)
      NeedsMoreMemory(needed, memoryLimit_);
  }

  ZSTD_DCtx* context_;
  std::uint64_t memoryLimit_;
  bool frameStart_ = true;  // the next byte begins a frame
};

const char* Bzip2Error(int code) {
  switch (code) {
    case BZ_DATA_ERROR:
      return "the checksum does not match, or the data is invalid";
    case BZ_DATA_ERROR_MAGIC:
      return "not bzip2 data";
    case BZ_MEM_ERROR:
      return "not enough memory to decompress it";
    default:
      return "the data cannot be decompressed";
  }
}

// bzip2 by libbz2; streams one after another are read as one, as the bzip2 program does.
class Bzip2Source : public DecompressingSource {
 public:
  Bzip2Source(ByteSource& source, const std::string& inputPath)
      : DecompressingSource(source, inputPath, Compression::Bzip2) {
    StartStream();
  }
  ~Bzip2Source() override { EndStream(); }
  Bzip2Source(const Bzip2Source&) = delete;
  Bzip2Source& operator=(const Bzip2Source&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    size = std::min<std::size_t>(size, UINT_MAX);
    int idle = 0;
    for (;;) {
      if (!inStream_) {
        if (!NextStreamFollows("BZh"))
          return 0;
        EndStream();
        StartStream();
      }
      const bool haveInput = Refill();
      stream_.next_in = const_cast<char*>(In());
      stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(InSize(), UINT_MAX));
      stream_.next_out = buffer;
      stream_.avail_out = static_cast<unsigned>(size);
      const unsigned given = stream_.avail_in;
      const int result = BZ2_bzDecompress(&stream_);
      Use(given - stream_.avail_in);
      if (result == BZ_STREAM_END)
        inStream_ = false;
      else if (result != BZ_OK)
        Fail(Bzip2Error(result));
      const std::size_t produced = size - stream_.avail_out;
      if (produced > 0)
        return produced;
      if (!inStream_)
        continue;
      if (!haveInput)
        CutShort();
      if (given == stream_.avail_in && ++idle > kMostIdleCalls)
        Fail(Bzip2Error(0));
    }
  }

 private:
  void StartStream() {
    stream_ = bz_stream{};
    if (const int result = BZ2_bzDecompressInit(&stream_, 0, 0); result != BZ_OK)
      Fail(Bzip2Error(result));
    started_ = inStream_ = true;
  }
  void EndStream() {
    if (started_)
      BZ2_bzDecompressEnd(&stream_);
    started_ = false;
  }

  bz_stream stream_{};
  bool started_ = false;
  bool inStream_ = false;
};

// lz4's frame magic numbers: the frame format's, the legacy format's, and the first of the
// sixteen skippable frames'.
constexpr std::uint32_t kLz4FrameMagic = 0x184D2204;
constexpr std::uint32_t kLz4LegacyMagic = 0x184C2102;
constexpr std::uint32_t kSkippableMagic = 0x184D2A50;
// A legacy frame's blocks stand for 8 MiB each (the last for less), each compressed on its own.
constexpr std::size_t kLz4LegacyBlock = std::size_t{8} << 20;

bool IsLz4Magic(std::uint32_t value) {
  return value == kLz4FrameMagic || value == kLz4LegacyMagic || (value & ~0xFu) == kSkippableMagic;
}

// lz4 frames, one after another, in either format: the frame format's by liblz4's frame
// decompressor (skippable frames included, each frame's checksums checked where it has them),
// and the legacy format that lz4 -l and the Linux kernel's tools write: after its magic number,
// blocks each behind its compressed size, without checksums, ending with the input or where
// another frame's magic number stands.
class Lz4Source : public DecompressingSource {
 public:
  Lz4Source(ByteSource& source, const std::string& inputPath)
      : DecompressingSource(source, inputPath, Compression::Lz4) {
    if (LZ4F_isError(LZ4F_createDecompressionContext(&context_, LZ4F_VERSION)) != 0)
      Fail("not enough memory to decompress it");
  }
  ~Lz4Source() override { LZ4F_freeDecompressionContext(context_); }
  Lz4Source(const Lz4Source&) = delete;
  Lz4Source& operator=(const Lz4Source&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    return ReadFrames([&] {
      if (!legacy_ && betweenFrames_ && Hold(4) && LittleEndian32(In()) == kLz4LegacyMagic) {
        legacy_ = true;
        return FrameStep{4, 0, true, nullptr};
      }
      return legacy_ ? LegacyStep(buffer, size) : FrameFormatStep(buffer, size);
    });
  }

 private:
  FrameStep FrameFormatStep(char* buffer, std::size_t size) {
    std::size_t produced = size;
    std::size_t taken = InSize();
    const std::size_t result = LZ4F_decompress(context_, buffer, &produced, In(), &taken, nullptr);
    if (taken > 0 || produced > 0)
      betweenFrames_ = result == 0;
    return FrameStep{taken, produced, result == 0,
                     LZ4F_isError(result) != 0 ? LZ4F_getErrorName(result) : nullptr};
  }

  // A legacy frame: the block decompressed last handed out, else the next block's size taken,
  // or its compressed bytes gathered. The input may end between blocks.
  FrameStep LegacyStep(char* buffer, std::size_t size) {
    if (handedOut_ < decompressedSize_) {
      const std::size_t given = std::min(size, decompressedSize_ - handedOut_);
      std::memcpy(buffer, decompressed_.get() + handedOut_, given);
      handedOut_ += given;
      return FrameStep{0, given, blockLeft_ == 0, nullptr};
    }
    if (blockLeft_ == 0) {
      if (InSize() == 0)
        return FrameStep{0, 0, true, nullptr};
      if (!Hold(4))
        return FrameStep{0, 0, false, "the data ends within a block's size"};
      const std::uint32_t field = LittleEndian32(In());
      if (IsLz4Magic(field)) {
        legacy_ = false;
        betweenFrames_ = true;
        return FrameStep{0, 0, true, nullptr};
      }
      if (field == 0 || field > static_cast<std::uint32_t>(LZ4_compressBound(kLz4LegacyBlock)))
        return FrameStep{0, 0, false, "a block of an impossible size"};
      blockLeft_ = field;
      block_.clear();
      block_.reserve(field);
      return FrameStep{4, 0, false, nullptr};
    }
    const std::size_t taken = std::min<std::size_t>(InSize(), blockLeft_);
    block_.append(In(), taken);
    blockLeft_ -= taken;
    if (blockLeft_ > 0)
      return FrameStep{taken, 0, false, nullptr};
    // Room for what the block can stand for: no byte of lz4 stands for more than 255, and no
    // block for more than 8 MiB. A small file takes little; the room only grows.
    const std::size_t room = std::min(kLz4LegacyBlock, block_.size() * 255 + 64);
    if (room > decompressedRoom_) {
      decompressed_.reset();
      decompressed_ = std::make_unique_for_overwrite<char[]>(room);
      decompressedRoom_ = room;
    }
    const int made =
        LZ4_decompress_safe(block_.data(), decompressed_.get(), static_cast<int>(block_.size()),
                            static_cast<int>(decompressedRoom_));
    if (made < 0)
      return FrameStep{taken, 0, false, "an invalid block"};
    decompressedSize_ = static_cast<std::size_t>(made);
    handedOut_ = 0;
    return FrameStep{taken, 0, true, nullptr};
  }

  LZ4F_dctx* context_ = nullptr;
  bool betweenFrames_ = true;             // where a frame of either format may begin
  bool legacy_ = false;                   // within a legacy frame
  std::uint32_t blockLeft_ = 0;           // compressed bytes of the legacy block still to come
  std::string block_;                     // the legacy block's compressed bytes gathered so far
  std::unique_ptr<char[]> decompressed_;  // what the last legacy block stands for
  std::size_t decompressedRoom_ = 0;
  std::size_t decompressedSize_ = 0;
  std::size_t handedOut_ = 0;  // of decompressed_
};

}  // namespace

std::string_view CompressionName(Compression compression) {
  switch (compression) {
    case Compression::Gzip:
      return "gzip";
    case Compression::Xz:
      return "xz";
    case Compression::Zstd:
      return "zstd";
    case Compression::Bzip2:
      return "bzip2";
    case Compression::Lz4:
      return "lz4";
    case Compression::None:
      break;
  }
  return "";
}

Compression CompressionOf(std::string_view head) {
  if (head.size() >= 4 && BeginsSkippableMagic(head)) {
    // Only zstd and lz4 have skippable frames; skippable frames alone are zstd's.
    const std::optional<std::uint64_t> skipped = SkippedAtHead(head);
    const std::string_view first =
        skipped && *skipped < head.size() ? head.substr(*skipped) : std::string_view();
    for (const Signature& signature : kSignatures) {
      if (signature.compression == Compression::Lz4 &&
          Fitting(signature, first) == signature.bytes.size())
        return Compression::Lz4;
    }
    return Compression::Zstd;
  }
  for (const Signature& signature : kSignatures) {
    if (Fitting(signature, head) == signature.bytes.size())
      return signature.compression;
  }
  return Compression::None;
}

std::string_view ArchiveKindOf(std::string_view head) {
  for (const ArchiveSignature& signature : kArchiveSignatures) {
    if (head.starts_with(signature.bytes))
      return signature.kind;
  }
  return IsTarHeader(head) ? "tar" : "";
}

bool TooShortToTell(std::string_view head) {
  // Skippable frames first: the frame after them tells zstd from lz4.
  if (head.size() < kMostSkippedAtHead) {
    if (head.size() < 4 && BeginsSkippableMagic(head))
      return true;
    const std::optional<std::uint64_t> skipped = SkippedAtHead(head);
    if (!skipped || (*skipped > 0 && *skipped + 4 > head.size()))
      return true;
  }
  if (head.size() >= kTarHeaderSize)
    return false;
  for (const Signature& signature : kSignatures) {
    if (head.size() < signature.bytes.size() && Fitting(signature, head) == head.size())
      return true;
  }
  for (const ArchiveSignature& signature : kArchiveSignatures) {
    if (head.size() < signature.bytes.size() && signature.bytes.starts_with(head))
      return true;
  }
  // A tar header first, or text: text shows a line end soon.
  const std::size_t lineEnd = head.find_first_of("\r\n");
  return lineEnd == std::string_view::npos || lineEnd >= kTarNameSize;
}

std::unique_ptr<ByteSource> Decompressor(Compression compression, ByteSource& source,
                                         const std::string& inputPath, std::uint64_t memoryLimit) {
  switch (compression) {
    case Compression::Gzip:
      return std::make_unique<GzipSource>(source, inputPath);
    case Compression::Xz:
      return std::make_unique<XzSource>(source, inputPath, memoryLimit);
    case Compression::Zstd:
      return std::make_unique<ZstdSource>(source, inputPath, memoryLimit);
    case Compression::Bzip2:
      return std::make_unique<Bzip2Source>(source, inputPath);
    case Compression::Lz4:
      return std::make_unique<Lz4Source>(source, inputPath);
    case Compression::None:
      break;
  }
  return nullptr;
}

}  // namespace sievix::filter
