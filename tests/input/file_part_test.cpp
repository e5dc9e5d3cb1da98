// Parts of a file: the outputs of parts 1 to N, one after another, are the output of the whole
// run, their counts add up to its counts, and each part reads about its own share of the file.

#include "input/file_part.h"

#include "compression.h"
#include "input/input_file.h"
#include "input/text_input.h"
#include "run/output_file.h"
#include "run_helpers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sievix::filter {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// The whole run over the file "in" of folder.
Outcome WholeRun(const TempFolder& folder, const ConditionSet& conditions,
                 const LineReading& reading, const InputDecoding& decoding = {}) {
  InputFile in = InputFile::Open(folder.File("in"));
  OutputFile out = OutputFile::Create(folder.File("whole"), ExistingOutput::Replace, in);
  CountingProgress progress;
  const RunCounts counts = RunFilterOnFiles(in, out, conditions, progress, reading, decoding);
  return {ReadFile(folder.File("whole")), counts};
}

// Part choice of the file "in" of folder, as sievix-cli runs it.
Outcome PartRun(const TempFolder& folder, PartChoice choice, const ConditionSet& conditions,
                const LineReading& reading, const InputDecoding& decoding = {}) {
  InputFile in = InputFile::Open(folder.File("in"));
  PartInput part = OpenFilePart(in, decoding, choice, reading);
  const ConditionSet inText =
      ConditionsForText(conditions, OperandEncoding::Locale, part.text.Form(), in.Path());
  OutputFile out = OutputFile::Create(folder.File("part"), ExistingOutput::Replace, in);
  CountingProgress progress;
  const RunCounts counts = RunFilterOnPart(part, out, inText, progress, reading);
  EXPECT_EQ(counts.lineEnds, part.part.lineEnds);
  return {ReadFile(folder.File("part")), counts};
}

ConditionSet KeepEverything() {
  ConditionSet set;
  set.rows[0] = {ConditionOperator::DoNotContain, "\x01"};
  return set;
}

// Runs parts 1 to count and checks them against the whole run.
void ExpectPartsMakeTheWhole(const TempFolder& folder, std::uint64_t count,
                             const ConditionSet& conditions, const LineReading& reading,
                             const InputDecoding& decoding = {}) {
  SCOPED_TRACE("in " + std::to_string(count) + " parts");
  const Outcome whole = WholeRun(folder, conditions, reading, decoding);
  std::string joined;
  RunCounts sum;
  for (std::uint64_t index = 1; index <= count; ++index) {
    const Outcome part = PartRun(folder, {index, count}, conditions, reading, decoding);
    joined += part.output;
    sum.kept += part.counts.kept;
    sum.removed += part.counts.removed;
    EXPECT_EQ(part.counts.lineEnds, whole.counts.lineEnds) << "part " << index;
  }
  EXPECT_EQ(joined, whole.output);
  EXPECT_EQ(sum.kept, whole.counts.kept);
  EXPECT_EQ(sum.removed, whole.counts.removed);
}

std::string Utf16(const std::string& text, const char* encoding, const std::string& mark) {
  return mark + testing::Encoded(text, "UTF-8", encoding);
}

struct PartsCase {
  const char* what;
  std::string input;
};

const PartsCase kPartsCases[] = {
    {"LF", "alpha\nbeta\n\ngamma b\ndelta\n"},
    {"CR LF", "alpha\r\nbeta\r\n\r\ngamma b\r\ndelta\r\n"},
    {"CR", "alpha\rbeta\r\rgamma b\rdelta\r"},
    {"no final line end", "alpha\nbeta b\nlast b"},
    {"a line longer than a part", "a\n" + std::string(40, 'b') + "\nc\nd b\n"},
    // In three parts both ranges begin on the LF of a CR LF.
    {"a part that starts inside a CR LF pair", "xy\r\nb\r\nzz"},
    {"a UTF-8 byte-order mark",
     "\xef\xbb\xbf"
     "b first\nsecond\nthird b\n"},
    {"a CR LF first: a lone LF is ordinary", "one\r\ntwo\nthree\rb\n"},
    {"an LF first: a lone CR is ordinary", "one\ntwo\r\nthr\ree b\n"},
    {"UTF-16LE, CR LF", Utf16("b first\r\nsecond\r\n\r\nthird b\r\n", "UTF-16LE", "\xff\xfe")},
    {"UTF-16BE, LF", Utf16("b first\nsecond\nthird \xc3\xa9 b\n", "UTF-16BE", "\xfe\xff")},
    {"UTF-16LE, an odd last byte", Utf16("b\nc\n", "UTF-16LE", "\xff\xfe") + "\x7f"},
    {"nothing but a line end", "\n"},
    {"empty", ""},
};

void PrintTo(const PartsCase& c, std::ostream* os) {
  *os << c.what;
}

class PartsOfAFile : public ::testing::TestWithParam<PartsCase> {};

// N = 1, 2, 3, 7, one byte a part (so that a range begins at every byte) and more parts than
// bytes; on one thread in reads of every size, and on several in chunks of a few bytes.
TEST_P(PartsOfAFile, JoinedMakeTheWholeRun) {
  const PartsCase& c = GetParam();
  TempFolder folder;
  WriteFile(folder.File("in"), c.input);
  const std::uint64_t size = std::max<std::uint64_t>(c.input.size(), 1);
  LineReading onSeveral;
  onSeveral.parallelFrom = 1;
  onSeveral.chunkSize = 3;
  onSeveral.threads = 2;
  LineReading inTinyReads;
  inTinyReads.readSize = 2;
  inTinyReads.fileReading = FileReading::Read;
  LineReading mapped;
  mapped.readSize = 3;
  mapped.fileReading = FileReading::Mapped;
  for (const LineReading& reading : {inTinyReads, mapped, onSeveral}) {
    SCOPED_TRACE("reads of " + std::to_string(reading.readSize) + ", chunks of " +
                 std::to_string(reading.parallelFrom == 1 ? reading.chunkSize : 0) +
                 (reading.fileReading == FileReading::Mapped ? ", mapped" : ""));
    for (const std::uint64_t count : {std::uint64_t{2}, std::uint64_t{3}})
      ExpectPartsMakeTheWhole(folder, count, Contain("b"), reading);
    // Every line kept: a line lost, doubled or cut at a part's edge shows in the output.
    for (const std::uint64_t count :
         {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{7}, size, size + 3})
      ExpectPartsMakeTheWhole(folder, count, KeepEverything(), reading);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PartsOfAFile, ::testing::ValuesIn(kPartsCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param.what))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Line ends that the run is told, an encoding it is given, and bytes taken as they are, mark
// included: every part reads the file as the whole run does.
TEST(PartsOfAFile, AsTheWholeRunIsToldToReadTheFile) {
  TempFolder folder;
  WriteFile(folder.File("in"),
            "\xef\xbb\xbf"
            "a b\r\nc\nd\re b\r\n\n");
  InputDecoding none;
  none.encoding = EncodingChoice::None;
  InputDecoding utf8;
  utf8.encoding = EncodingChoice::Given;
  utf8.givenCoding = TextCoding::Utf8;
  for (const LineEnds lineEnds : {LineEnds::Auto, LineEnds::Cr, LineEnds::Lf}) {
    LineReading reading;
    reading.lineEnds = lineEnds;
    for (const InputDecoding& decoding : {InputDecoding(), none, utf8}) {
      for (const std::uint64_t count : {2, 5, 20})
        ExpectPartsMakeTheWhole(folder, count, Contain("b"), reading, decoding);
    }
  }
}

// Lines far longer than what is read at first to find a line's end, so that the end is looked
// for across several reads, one of them ending between the CR and the LF of a CR LF.
TEST(PartsOfAFile, LinesLongerThanAFirstLook) {
  TempFolder folder;
  std::string text = "b first\r\n";
  for (const std::size_t length : {4095, 4096, 20000, 70000})
    text += std::string(length - 1, 'x') + "b\r\nshort\r\n";
  for (const std::string& input : {text, Utf16(text, "UTF-16LE", "\xff\xfe")}) {
    WriteFile(folder.File("in"), input);
    for (const std::uint64_t count : {2, 3, 7, 50})
      ExpectPartsMakeTheWhole(folder, count, Contain("b"), LineReading());
  }
}

// Random texts of few characters, in every encoding and mode, cut into random numbers of parts.
TEST(PartsOfAFile, RandomTextsInRandomParts) {
  std::mt19937 random(20);
  const char* const pieces[] = {"a", "b", "\r", "\n", "\r\n", "\xc3\xa9"};
  TempFolder folder;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string text;
    for (int i = static_cast<int>(random() % 40); i > 0; --i)
      text += pieces[random() % std::size(pieces)];
    std::string input;
    switch (random() % 4) {
      case 0:
        input = text;
        break;
      case 1:
        input = "\xef\xbb\xbf" + text;
        break;
      case 2:
        input = Utf16(text, "UTF-16LE", "\xff\xfe");
        break;
      default:
        input = Utf16(text, "UTF-16BE", "\xfe\xff");
        break;
    }
    WriteFile(folder.File("in"), input);
    LineReading reading;
    reading.lineEnds = static_cast<LineEnds>(random() % 3);
    reading.readSize = 1 + random() % 7;
    reading.fileReading = static_cast<FileReading>(random() % 3);
    if (random() % 2 == 0) {
      reading.parallelFrom = 1;
      reading.chunkSize = 1 + random() % 5;
      reading.threads = 2;
    }
    const std::uint64_t most = std::min<std::uint64_t>(input.size() + 3, 20);
    ExpectPartsMakeTheWhole(folder, 1 + random() % most, Contain("b"), reading);
  }
}

// The bytes this process has read from files so far, by the system's count.
std::uint64_t BytesReadByThisProcess() {
  const std::string io = ReadFile("/proc/self/io");
  const std::size_t at = io.find("rchar:");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 6));
}

// N parts read the file about once: each its own range and a little past it, by read() (the
// system does not count what a mapping brings in).
TEST(PartsOfAFile, EachPartReadsItsOwnRangeAndALittleMore) {
  TempFolder folder;
  std::string log;
  while (log.size() < (std::size_t{8} << 20))
    log += "a line of the log " + std::to_string(log.size()) + "\n";
  WriteFile(folder.File("in"), log);
  LineReading onOne;
  onOne.fileReading = FileReading::Read;
  LineReading onSeveral = onOne;
  onSeveral.threads = 2;
  for (const LineReading& reading : {onOne, onSeveral}) {
    for (const std::uint64_t index : {1, 4, 8}) {
      const std::uint64_t before = BytesReadByThisProcess();
      const Outcome part = PartRun(folder, {index, 8}, Contain("line"), reading);
      const std::uint64_t read = BytesReadByThisProcess() - before;
      // The eighth of the file, the output read back by the test, and less than 600 KiB more
      // (the head, the ends of the lines at both ends of the range, read-ahead).
      EXPECT_GE(read, log.size() / 8) << "part " << index;
      EXPECT_LT(read, log.size() / 8 + part.output.size() + (600 << 10)) << "part " << index;
    }
  }
}

// A part that cannot be had: the run is refused before the output is made.
TEST(PartsOfAFile, InputsThatCannotBeSplitAreRefused) {
  TempFolder folder;
  WriteFile(folder.File("in.gz"), testing::Compress(Compression::Gzip, "a\nb\n"));
  WriteFile(folder.File("plain"), "a\nb\n");
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
  // Held open at both ends, so that opening it does not wait, with a little text in it.
  const int keepOpen = ::open(folder.File("pipe").c_str(), O_RDWR);
  ASSERT_EQ(::write(keepOpen, "a\nb\n", 4), 4);
  struct Case {
    const char* what;
    std::string path;
    PartChoice choice;
    std::string reason;
  };
  const Case cases[] = {
      {"compressed",
       folder.File("in.gz"),
       {1, 2},
       "it is compressed with gzip, which cannot be split without reading all of it: "
       "decompress it first, then filter parts of that file"},
      {"a pipe",
       folder.File("pipe"),
       {1, 2},
       "only an ordinary file can be read in parts, not standard input, a pipe or a device"},
      {"no such part", folder.File("plain"), {3, 2}, "there is no part 3/2"},
      {"no parts", folder.File("plain"), {0, 0}, "there is no part 0/0"},
  };
  for (const Case& c : cases) {
    InputFile in = InputFile::Open(c.path);
    const TextInput head = TextInput::Open(in);
    const std::optional<FilterError> error =
        ErrorOf([&] { (void)FindFilePart(in, head.Form(), c.choice, LineReading()); });
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->Kind(), FilterErrorKind::CannotSplit) << c.what;
    EXPECT_EQ(error->Reason(), c.reason) << c.what;
  }
  ::close(keepOpen);
}

// A line that is too long is named from the part's first line, with the byte where the part
// begins; one that leaves the line ends undecided is line 1 of the file, in every part.
TEST(PartsOfAFile, ALineTooLongIsNamedWithinItsPart) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\nbb\ncccccccc\nd\n");
  LineReading reading;
  reading.maxLineLength = 4;
  const std::optional<FilterError> inPart = ErrorOf([&] {
    (void)PartRun(folder, {2, 3}, Contain("c"), reading);
  });
  ASSERT_TRUE(inPart);
  EXPECT_EQ(inPart->Kind(), FilterErrorKind::LineTooLong);
  EXPECT_EQ(inPart->Reason(),
            "in part 2/3, which begins at byte 5, line 1 is longer than 4 bytes, the longest "
            "line allowed");

  WriteFile(folder.File("in"), "aaaaaaaaaa\nb\nc\n");
  for (const std::uint64_t index : {1, 2, 3}) {
    const std::optional<FilterError> first = ErrorOf([&] {
      (void)PartRun(folder, {index, 3}, Contain("c"), reading);
    });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Reason(), "line 1 is longer than 4 bytes, the longest line allowed");
  }
}

}  // namespace
}  // namespace sievix::filter
