// Compressed input: every format reads as the text it holds, damaged data and archives are
// refused with the input named, and a decompression bomb runs in flat memory.

#include "compression.h"
#include "input/decompression.h"
#include "input/input_file.h"
#include "input/text_input.h"
#include "run/filter_run.h"
#include "run/output_file.h"
#include "run_helpers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sievix::filter {
namespace {

using testing::Compress;
using testing::Exists;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

constexpr Compression kFormats[] = {Compression::Gzip, Compression::Xz, Compression::Zstd,
                                    Compression::Bzip2, Compression::Lz4};

// Text whose lines cross any read and block size, with a few to keep.
std::string SomeLog(const std::string& lineEnd, bool finalLineEnd, int lines = 3000) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "2026-12-14 line " + std::to_string(i) + (i % 7 == 0 ? " Error here" : " fine");
    if (i + 1 < lines || finalLineEnd)
      text += lineEnd;
  }
  return text;
}

// The same text read plain, in one stream or in two, in any format, with any line end: the
// same output and counts, also with reads small enough to cut every frame and line apart.
TEST(CompressedInput, ReadsAsThePlainTextItHolds) {
  TempFolder folder;
  struct LineEnding {
    const char* what;
    const char* lineEnd;
    bool final;
  };
  const LineEnding endings[] = {
      {"LF", "\n", true}, {"CR LF", "\r\n", true}, {"no final", "\n", false}};
  for (const LineEnding& ending : endings) {
    const std::string text = SomeLog(ending.lineEnd, ending.final);
    const Outcome plain = Filtered(folder, text, Contain("error"));
    ASSERT_EQ(plain.counts.kept, 429) << ending.what;
    for (const Compression format : kFormats) {
      const std::string half = text.substr(0, text.size() / 2);
      const std::string inputs[] = {
          Compress(format, text),
          Compress(format, half) + Compress(format, text.substr(half.size()))};
      for (const std::string& input : inputs) {
        for (const std::size_t readSize : {kDefaultReadSize, std::size_t{5}}) {
          LineReading reading;
          reading.readSize = readSize;
          const Outcome outcome = Filtered(folder, input, Contain("error"), reading);
          const std::string what = std::string(CompressionName(format)) + ", " + ending.what +
                                   (&input == &inputs[1] ? ", two streams" : "") + ", reads of " +
                                   std::to_string(readSize);
          EXPECT_EQ(outcome.output, plain.output) << what;
          EXPECT_EQ(outcome.counts.kept, plain.counts.kept) << what;
          EXPECT_EQ(outcome.counts.removed, plain.counts.removed) << what;
        }
      }
    }
  }
}

// gzip -dc's own rules: an empty member, and zstd's skippable frames, are nothing.
TEST(CompressedInput, EmptyStreamsAndSkippableFramesAreNothing) {
  TempFolder folder;
  const std::string skippable(
      "\x50\x2a\x4d\x18\x03\x00\x00\x00"
      "abc",
      11);
  const std::pair<const char*, std::string> cases[] = {
      {"empty gzip member first",
       Compress(Compression::Gzip, "") + Compress(Compression::Gzip, "a\nb\n")},
      {"skippable zstd frame first", skippable + Compress(Compression::Zstd, "a\nb\n")},
      {"skippable zstd frame between",
       Compress(Compression::Zstd, "a\n") + skippable + Compress(Compression::Zstd, "b\n")},
  };
  for (const auto& [what, input] : cases) {
    const Outcome outcome = Filtered(folder, input, Contain("b"));
    EXPECT_EQ(outcome.output, "b\n") << what;
    EXPECT_EQ(outcome.counts.examined, 2) << what;
  }
}

// The framings that the formats' own programs read: lz4's legacy frames (lz4 -l, the Linux
// kernel's tools), alone, several, and beside frames of the frame format; lz4 after skippable
// frames, told from zstd by the first frame that is not skippable; and a gzip file padded with
// zero bytes (as tapes and block devices leave it), which gzip -d reads too.
TEST(CompressedInput, FramingsTheFormatsOwnProgramsRead) {
  TempFolder folder;
  const std::string text = SomeLog("\n", true);
  // Past the legacy format's blocks of 8 MiB, so that a frame holds three.
  std::string large;
  while (large.size() < (std::size_t{17} << 20))
    large += text;
  const std::string half = text.substr(0, text.size() / 2);
  const std::string rest = text.substr(half.size());
  const std::string skippable = testing::SkippableFrame("metadata");
  // lz4's highest ratio, near 255 bytes of text for a byte of a block.
  const std::string dense = std::string(std::size_t{9} << 20, 'a') + "\n";
  struct Case {
    const char* what;
    std::string input;
    const std::string& meant;
    Compression compression;
  };
  const Case cases[] = {
      {"lz4 legacy frame", testing::Lz4Legacy(text), text, Compression::Lz4},
      {"lz4 legacy frame of three blocks", testing::Lz4Legacy(large), large, Compression::Lz4},
      {"lz4 legacy frame at lz4's highest ratio", testing::Lz4Legacy(dense), dense,
       Compression::Lz4},
      {"two lz4 legacy frames", testing::Lz4Legacy(half) + testing::Lz4Legacy(rest), text,
       Compression::Lz4},
      {"lz4 legacy frame, then a frame",
       testing::Lz4Legacy(half) + Compress(Compression::Lz4, rest), text, Compression::Lz4},
      {"lz4 frame, then a legacy frame",
       Compress(Compression::Lz4, half) + testing::Lz4Legacy(rest), text, Compression::Lz4},
      {"lz4 legacy frame, a skippable frame, a legacy frame",
       testing::Lz4Legacy(half) + skippable + testing::Lz4Legacy(rest), text, Compression::Lz4},
      {"skippable frames, then lz4", skippable + skippable + Compress(Compression::Lz4, text), text,
       Compression::Lz4},
      {"a skippable frame, then an lz4 legacy frame", skippable + testing::Lz4Legacy(text), text,
       Compression::Lz4},
      {"a skippable frame, then zstd", skippable + Compress(Compression::Zstd, text), text,
       Compression::Zstd},
      {"a large skippable frame, then lz4",
       testing::SkippableFrame(std::string(300000, 'm')) + Compress(Compression::Lz4, text), text,
       Compression::Lz4},
      {"gzip, then zero bytes", Compress(Compression::Gzip, text) + std::string(10000, '\0'), text,
       Compression::Gzip},
      {"two gzip members, then a zero byte",
       Compress(Compression::Gzip, half) + Compress(Compression::Gzip, rest) + std::string(1, '\0'),
       text, Compression::Gzip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(folder.File("in"), c.input);
    InputFile file = InputFile::Open(folder.File("in"));
    EXPECT_EQ(TextInput::FormAtHead(file).compression, c.compression);
    for (const std::size_t readSize : {kDefaultReadSize, std::size_t{7}}) {
      if (readSize < kDefaultReadSize && c.meant.size() > text.size())
        continue;  // reads of a few bytes over 17 MiB take long, and show nothing more
      LineReading reading;
      reading.readSize = readSize;
      const Outcome outcome = Filtered(folder, c.input, Contain(""), reading);
      EXPECT_EQ(outcome.output.size(), c.meant.size()) << "reads of " << readSize;
      EXPECT_TRUE(outcome.output == c.meant) << "reads of " << readSize;
    }
  }
}

// What a format's own program refuses stays refused.
TEST(CompressedInput, FramingsThatAreNotTheFormatsAreDamaged) {
  TempFolder folder;
  const std::string text = SomeLog("\n", true);
  const std::string legacy = testing::Lz4Legacy(text);
  std::string hugeBlock = legacy;
  hugeBlock.replace(4, 4, std::string("\xff\xff\xff\x00", 4));
  const std::pair<const char*, std::string> cases[] = {
      {"gzip, zero bytes, then text",
       Compress(Compression::Gzip, text) + std::string(100, '\0') + "x"},
      {"gzip, zero bytes, then gzip", Compress(Compression::Gzip, text) + std::string(100, '\0') +
                                          Compress(Compression::Gzip, text)},
      {"lz4 legacy frame cut short", legacy.substr(0, legacy.size() - 10)},
      {"lz4 legacy frame cut within a block's size", legacy + "\x05\x00"},
      {"lz4 legacy frame, then text", legacy + "trailing text\n"},
      {"lz4 legacy block larger than the format allows", hugeBlock},
      {"lz4 frame, then zero bytes", Compress(Compression::Lz4, text) + std::string(8, '\0')},
  };
  for (const auto& [what, input] : cases) {
    WriteFile(folder.File("in"), input);
    CountingProgress progress;
    const std::optional<FilterError> error = ErrorOf(
        [&] { RunFilter(folder.File("in"), folder.File("out"), Contain("error"), progress); });
    ASSERT_TRUE(error) << what;
    EXPECT_EQ(error->Kind(), FilterErrorKind::DamagedData) << what << ": " << error->Reason();
    EXPECT_FALSE(Exists(folder.File("out"))) << what;
  }
}

// A zstd window or an xz dictionary larger than the memory a run allows is refused before the
// output is made, saying how much the file needs, as a kind of its own and with its format
// known; allowed more, the same file is read. (A zstd window beyond the library's default was
// taken for damaged data at byte 0.)
TEST(CompressedInput, LargeWindowsAreReadWithinTheMemoryAllowed) {
  TempFolder folder;
  const std::string text = SomeLog("\n", true);
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  struct Case {
    const char* what;
    std::string input;
    Compression compression;
    std::uint64_t allowed;  // 0 for the default
    const char* needs;      // nullptr when it is read
  };
  const Case cases[] = {
      {"zstd, a window of 2 GiB", testing::ZstdWithWindow(text, 31), Compression::Zstd, 0,
       "needs 2049 MiB of memory to decompress, more than the 256 MiB allowed"},
      {"zstd, a window of 256 MiB", testing::ZstdWithWindow(text, 28), Compression::Zstd, 0,
       "needs 257 MiB of memory to decompress, more than the 256 MiB allowed"},
      {"zstd, a window of 256 MiB, allowed", testing::ZstdWithWindow(text, 28), Compression::Zstd,
       512 * kMiB, nullptr},
      {"zstd, a window of 128 MiB", testing::ZstdWithWindow(text, 27), Compression::Zstd, 0,
       nullptr},
      {"zstd, a window of 8 MiB in 4 MiB", testing::ZstdWithWindow(text, 23), Compression::Zstd,
       4 * kMiB, "needs 9 MiB of memory to decompress, more than the 4 MiB allowed"},
      {"zstd, a second frame needs more",
       Compress(Compression::Zstd, text) + testing::ZstdWithWindow(text, 30), Compression::Zstd, 0,
       "needs 1025 MiB"},
      {"xz, a dictionary of 1536 MiB", testing::XzWithDictionary(text, 1024), Compression::Xz, 0,
       "MiB of memory to decompress, more than the 256 MiB allowed"},
      {"xz, a dictionary of 1024 MiB, allowed", testing::XzWithDictionary(text, 1024),
       Compression::Xz, 2048 * kMiB, nullptr},
      {"xz in 1 KiB", Compress(Compression::Xz, text), Compression::Xz, 1024,
       "more than the 1 MiB allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputDecoding decoding;
    if (c.allowed != 0)
      decoding.decompressionMemory = c.allowed;
    if (c.needs == nullptr) {
      EXPECT_TRUE(Filtered(folder, c.input, Contain(""), {}, decoding).output == text);
      continue;
    }
    WriteFile(folder.File("in"), c.input);
    std::filesystem::remove(folder.File("out"));
    std::optional<FilterError> error;
    try {
      InputFile in = InputFile::Open(folder.File("in"));
      OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
      CountingProgress progress;
      RunFilterOnFiles(in, out, Contain("x"), progress, {}, decoding);
    } catch (const DecompressionError& thrown) {
      error = thrown;
      EXPECT_EQ(thrown.Compression(), c.compression);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), FilterErrorKind::MemoryLimit);
    EXPECT_NE(error->Reason().find(c.needs), std::string::npos) << error->Reason();
    EXPECT_NE(error->Reason().find(CompressionName(c.compression)), std::string::npos);
    EXPECT_FALSE(Exists(folder.File("out")));
  }
}

TEST(CompressedInput, NeverDecompressingReadsTheBytesAsTheyAre) {
  TempFolder folder;
  const std::string input = Compress(Compression::Gzip, "error\n");
  InputDecoding decoding;
  decoding.decompression = Decompression::Never;
  const ConditionSet signature = Contain("\x1f\x8b");  // only the compressed bytes hold it
  EXPECT_EQ(Filtered(folder, input, signature, {}, decoding).counts.kept, 1);
  EXPECT_EQ(Filtered(folder, input, signature).counts.kept, 0);
}

// Damaged, cut short or followed by other bytes: an error that names the input and the byte,
// and the output the run made is gone. The text is long enough for the fault to show only after
// the output was created and written to.
TEST(CompressedInput, DamagedDataStopsTheRunNamingTheInput) {
  TempFolder folder;
  const std::string text = SomeLog("\n", true, 50000);
  for (const Compression format : kFormats) {
    const std::string whole = Compress(format, text);
    std::string flipped = whole;
    for (std::size_t at = flipped.size() / 2; at < flipped.size() / 2 + 16; ++at)
      flipped[at] = static_cast<char>(flipped[at] ^ 0x55);
    const std::pair<const char*, std::string> cases[] = {
        {"cut short", whole.substr(0, whole.size() * 3 / 4)},
        {"damaged", flipped},
        {"followed by text", whole + "trailing text\n"},
        {"followed by one byte", whole + "x"},
    };
    for (const auto& [what, input] : cases) {
      const std::string name = std::string(CompressionName(format)) + ", " + what;
      WriteFile(folder.File("in"), input);
      CountingProgress progress;
      const std::optional<FilterError> error = ErrorOf(
          [&] { RunFilter(folder.File("in"), folder.File("out"), Contain("error"), progress); });
      ASSERT_TRUE(error) << name;
      EXPECT_EQ(error->Kind(), FilterErrorKind::DamagedData) << name;
      EXPECT_EQ(error->Path(), folder.File("in")) << name;
      EXPECT_NE(error->Reason().find(CompressionName(format)), std::string::npos) << name;
      EXPECT_NE(error->Reason().find("byte"), std::string::npos) << error->Reason();
      EXPECT_FALSE(Exists(folder.File("out"))) << name;
    }
  }
}

// A tar header with its checksum, as tar writes one for a file named name.
std::string TarHeader(const std::string& name) {
  std::string header(512, '\0');
  const auto put = [&](std::size_t at, const std::string& field) {
    header.replace(at, field.size(), field);
  };
  put(0, name);
  put(100, "0000644");
  put(124, "00000000012");
  put(148, "        ");
  header[156] = '0';
  put(257, std::string("ustar\0", 6));
  unsigned sum = 0;
  for (const unsigned char byte : header)
    sum += byte;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  put(148, std::string(checksum, 6) + '\0');
  return header + "some text\n" + std::string(502, '\0');
}

// An archive of files is no text: refused before the output is made, the input named, and the
// way out said.
TEST(CompressedInput, ArchivesAreRefusedBeforeAnythingIsWritten) {
  TempFolder folder;
  const std::string tar = TarHeader("notes.txt");
  const std::pair<std::string, std::string> cases[] = {
      {"zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "notes.txt"},
      {"7z", std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8)},
      {"RAR", std::string("Rar!\x1a\x07\x01\x00", 8)},
      {"tar", tar},
      {"tar archive compressed with gzip", Compress(Compression::Gzip, tar)},
      {"tar archive compressed with zstd", Compress(Compression::Zstd, tar)},
      {"tar archive compressed with xz", Compress(Compression::Xz, tar)},
  };
  for (const auto& [kind, input] : cases) {
    WriteFile(folder.File("in"), input);
    CountingProgress progress;
    const std::optional<FilterError> error =
        ErrorOf([&] { RunFilter(folder.File("in"), folder.File("out"), Contain("x"), progress); });
    ASSERT_TRUE(error) << kind;
    EXPECT_EQ(error->Kind(), FilterErrorKind::Archive) << kind;
    EXPECT_EQ(error->Path(), folder.File("in"));
    EXPECT_NE(error->Reason().find(kind), std::string::npos) << error->Reason();
    EXPECT_NE(error->Reason().find("extract"), std::string::npos) << error->Reason();
    EXPECT_FALSE(Exists(folder.File("out"))) << kind;
  }
}

// An input file over a pipe that holds bytes (no more than a pipe takes) and then ends.
InputFile PipeHolding(const std::string& bytes) {
  int ends[2] = {-1, -1};
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  InputFile file = InputFile::Open("/dev/fd/" + std::to_string(ends[0]));
  ::close(ends[0]);
  return file;
}

std::string ReadToEnd(ByteSource& source) {
  std::string read;
  char buffer[1000];
  while (const std::size_t got = source.Read(buffer, sizeof buffer))
    read.append(buffer, got);
  return read;
}

// A pipe checked long before its turn holds only the bytes its check read: a few KiB where the
// format gives text as it goes (a format read a block at a time needs its first block: xz in
// blocks that tell their size, as these are). At its turn it reads
// as one opening would, every byte counted once. The check refuses what an opening refuses.
TEST(CompressedInput, AHeadReadBeforeItsTurnReadsAsOneOpening) {
  std::string text;
  std::uint32_t state = 1;
  while (text.size() < 30000) {
    state = state * 1103515245 + 12345;
    text += "line " + std::to_string(state) + (state % 5 == 0 ? " error\r\n" : "\r\n");
  }
  std::vector<std::pair<std::string, std::string>> inputs = {
      {"plain", text}, {"UTF-16", "\xFF\xFE" + testing::Encoded(text, "UTF-8", "UTF-16LE")}};
  for (const Compression format : kFormats)
    inputs.emplace_back(CompressionName(format), Compress(format, text));
  for (const auto& [what, bytes] : inputs) {
    SCOPED_TRACE(what);
    InputFile once = PipeHolding(bytes);
    TextInput opened = TextInput::Open(once);
    const std::string expected = ReadToEnd(opened);
    InputFile file = PipeHolding(bytes);
    TextHead head = TextInput::ReadHead(file);
    EXPECT_EQ(head.form, opened.Form());
    EXPECT_EQ(head.bytes, bytes.substr(0, head.bytes.size()));
    EXPECT_EQ(file.BytesRead(), head.bytes.size());
    if (what == "plain" || what == "UTF-16" || what == "gzip") {
      EXPECT_LE(head.bytes.size(), 8192U);
    }
    TextInput later = TextInput::Open(file, std::move(head));
    EXPECT_EQ(ReadToEnd(later), expected);
    EXPECT_EQ(later.FileBytesRead(), bytes.size());
  }
  const std::pair<FilterErrorKind, std::string> refused[] = {
      {FilterErrorKind::Archive, Compress(Compression::Gzip, TarHeader("notes.txt"))},
      {FilterErrorKind::DamagedData,
       std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string(64, '\xFF')},
  };
  for (const auto& [kind, bytes] : refused) {
    InputFile file = PipeHolding(bytes);
    const std::optional<FilterError> error = ErrorOf([&] { (void)TextInput::ReadHead(file); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), kind);
  }
}

// Text that only begins like a signature, or is too short to hold one, is text.
TEST(CompressedInput, TextThatLooksAlmostCompressedIsText) {
  TempFolder folder;
  const std::string cases[] = {"",
                               "P",
                               "PK\n",
                               "BZh\n",
                               "BZh9 not bzip2\n",
                               "\x1f\n",
                               "7z is an archiver\n",
                               std::string(600, 'a') + "\n"};
  for (const std::string& input : cases) {
    const Outcome outcome = Filtered(folder, input, Contain(""));
    EXPECT_EQ(outcome.counts.examined, input.empty() ? 0 : 1) << input;
  }
}

// A pipe's first line is handed on before more comes: the head that tells a format holds no
// line back.
TEST(CompressedInput, APipesFirstLineIsNotHeldBack) {
  EXPECT_FALSE(TooShortToTell("a\n"));
  EXPECT_FALSE(
      TooShortToTell(std::string_view("\xff\xfe"
                                      "a\0\n\0",
                                      6)));
  EXPECT_TRUE(TooShortToTell("\x1f"));
  EXPECT_TRUE(TooShortToTell("no line end yet"));
  EXPECT_FALSE(TooShortToTell(std::string(512, 'a')));
}

// A few hundred kilobytes that grow into 448 MiB of short lines run in flat memory: under a
// limit of 64 MiB more than the process had, every line is counted.
TEST(CompressedInputDeathTest, ABombRunsInFlatMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own reservations leave a limit on address space no meaning";
#endif
  TempFolder folder;
  constexpr std::size_t kSize = std::size_t{7} << 26;  // whole copies of the piece
  WriteFile(folder.File("bomb"), testing::ZstdBomb("yes\nno\n", kSize));
  EXPECT_EXIT(
      {
        LimitAddressSpace(std::size_t{64} << 20);
        CountingProgress progress;
        const RunCounts counts =
            RunFilter(folder.File("bomb"), folder.File("out"), Contain("maybe"), progress);
        const bool right = counts.examined == kSize / 7 * 2 && counts.kept == 0;
        std::_Exit(right ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A bomb is stopped like any run, and one without line ends meets the line limit.
TEST(CompressedInput, ABombCanBeStoppedAndObeysTheLineLimit) {
  TempFolder folder;
  WriteFile(folder.File("lines"), testing::ZstdBomb("yes\n", std::size_t{64} << 20));
  CountingProgress progress;
  progress.stopAfterYields = 20;
  const std::optional<FilterError> stopped = ErrorOf(
      [&] { RunFilter(folder.File("lines"), folder.File("out"), Contain("no"), progress); });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->Kind(), FilterErrorKind::Stopped);
  EXPECT_FALSE(Exists(folder.File("out")));

  WriteFile(folder.File("one line"), testing::ZstdBomb("yyyy", std::size_t{64} << 20));
  InputFile in = InputFile::Open(folder.File("one line"));
  OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
  LineReading reading;
  reading.maxLineLength = std::size_t{1} << 20;
  CountingProgress other;
  const std::optional<FilterError> tooLong =
      ErrorOf([&] { RunFilterOnFiles(in, out, Contain("no"), other, reading); });
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(tooLong->Kind(), FilterErrorKind::LineTooLong);
}

// Each decompressor alone, fed its bytes one at a time by a source that, as a system call does,
// uses the stack between them: the same text as in one piece.
class OneByteAtATime : public ByteSource {
 public:
  explicit OneByteAtATime(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t /*size*/) override {
    volatile unsigned char scratch[4096];
    for (std::size_t i = 0; i < sizeof scratch; ++i)
      scratch[i] = 0xFF;
    if (at_ == bytes_.size())
      return scratch[0] == 0 ? 1 : 0;
    *buffer = bytes_[at_++];
    return 1;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

TEST(Decompressor, TakesItsInputInAnyPieces) {
  const std::string text = SomeLog("\n", true, 500);
  const std::string path = "test input";
  for (const Compression format : kFormats) {
    OneByteAtATime source(Compress(format, text) + Compress(format, "last\n"));
    const std::unique_ptr<ByteSource> decompressor = Decompressor(format, source, path);
    std::string out;
    char buffer[300];
    while (const std::size_t got = decompressor->Read(buffer, sizeof buffer))
      out.append(buffer, got);
    EXPECT_EQ(out, text + "last\n") << CompressionName(format);
  }
}

// A gzip member with every field of its header that the gzip program may write: the extra field,
// the file's name (as gzip writes for a file it compressed), a comment and the header's
// checksum.
std::string MemberWithWholeHeader(const std::string& text) {
  const std::string plain = Compress(Compression::Gzip, text);
  std::string header = plain.substr(0, 10);
  header[3] = static_cast<char>(0x04 | 0x08 | 0x10 | 0x02);
  header += std::string("\x04\x00XY\x00\x00", 6) + "notes.txt" + '\0' + "a comment" + '\0';
  // The checksum of the header is the low 16 bits of its CRC-32, which gzip -d checks and this
  // program need not: any value serves the test but the right one.
  std::uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char byte : header) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320 & (0U - (crc & 1)));
  }
  crc = ~crc;
  header.push_back(static_cast<char>(crc & 0xFF));
  header.push_back(static_cast<char>((crc >> 8) & 0xFF));
  return header + plain.substr(10);
}

// gzip's optional header fields, cut anywhere between reads: read as one, and the member after.
TEST(Decompressor, ReadsAGzipHeaderThatComesInPieces) {
  const std::string text = SomeLog("\n", true, 50);
  OneByteAtATime source(MemberWithWholeHeader(text) + MemberWithWholeHeader("last\n"));
  const std::string path = "test input";
  const std::unique_ptr<ByteSource> decompressor = Decompressor(Compression::Gzip, source, path);
  std::string out;
  char buffer[300];
  while (const std::size_t got = decompressor->Read(buffer, sizeof buffer))
    out.append(buffer, got);
  EXPECT_EQ(out, text + "last\n");
}

}  // namespace
}  // namespace sievix::filter
