#include "run/filter_run.h"

#include "compression.h"
#include "input/file_part.h"
#include "input/input_file.h"
#include "run/output_file.h"
#include "run_helpers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sievix::filter {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

class RecordingProgress : public RunProgress {
 public:
  void YieldToWindow() override { ++yields; }
  void ShowLinesExamined(std::int64_t examined) override { shown.push_back(examined); }
  bool StopRequested() override { return yields > stopAfterYields; }

  int yields = 0;
  int stopAfterYields = 1 << 30;
  std::vector<std::int64_t> shown;
};

ConditionSet KeepEverything() {
  ConditionSet set;
  set.rows[0] = {ConditionOperator::DoNotEqual, "\x01 never a line"};
  return set;
}

LineReading Reading(LineEnds lineEnds, std::size_t readSize = kDefaultReadSize,
                    std::size_t maxLineLength = kDefaultMaxLineLength) {
  LineReading reading;
  reading.lineEnds = lineEnds;
  reading.readSize = readSize;
  reading.maxLineLength = maxLineLength;
  return reading;
}

// Runs over the text in a file, keeping every line; the output's bytes, and the counts.
std::pair<std::string, RunCounts> KeepAll(const std::string& text, const LineReading& reading,
                                          RecordingProgress& progress) {
  TempFolder folder;
  WriteFile(folder.File("in"), text);
  InputFile input = InputFile::Open(folder.File("in"));
  OutputFile output = OutputFile::Create(folder.File("out"), ExistingOutput::Refuse, input);
  const RunCounts counts = RunFilterOnFiles(input, output, KeepEverything(), progress, reading);
  return {ReadFile(folder.File("out")), counts};
}

constexpr std::size_t kTinyReads[] = {kDefaultReadSize, 1, 2, 3};

struct SplitCase {
  const char* what;
  std::string input;
  std::string output;
  std::int64_t lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.what;
}

class LineSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, WritesEveryKeptLineWithCrLf) {
  const SplitCase& c = GetParam();
  // Tiny reads as well, so that terminators also fall across reads.
  for (std::size_t readSize : kTinyReads) {
    RecordingProgress progress;
    const auto [output, counts] = KeepAll(c.input, Reading(LineEnds::Cr, readSize), progress);
    EXPECT_EQ(output, c.output) << c.what << ", reads of " << readSize;
    EXPECT_EQ(counts.examined, c.lines) << c.what;
    EXPECT_EQ(counts.kept, c.lines) << c.what;
    EXPECT_EQ(counts.removed, 0) << c.what;
  }
}

const SplitCase kSplitCases[] = {
    {"empty file", "", "", 0},
    {"CR alone ends lines", "a\rb\r", "a\r\nb\r\n", 2},
    {"CR LF ends lines", "a\r\nb\r\n", "a\r\nb\r\n", 2},
    {"last line needs no terminator", "a\r\nb", "a\r\nb\r\n", 2},
    {"LF alone is an ordinary character", "a\nb\nc\n", "a\nb\nc\n\r\n", 1},
    {"LF CR is LF in a line, then CR", "a\n\rb", "a\n\r\nb\r\n", 2},
    {"two terminators give an empty line", "a\r\rb", "a\r\n\r\nb\r\n", 3},
    {"CR LF CR LF gives two empty lines", "\r\n\r\n", "\r\n\r\n", 2},
    {"one CR is one empty line", "\r", "\r\n", 1},
    {"CR CR LF", "a\r\r\n", "a\r\n\r\n", 2},
    {"NUL and other bytes pass unchanged", std::string("a\0b\x01\xff\x7f\r", 7),
     std::string("a\0b\x01\xff\x7f\r\n", 8), 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineSplitting, ::testing::ValuesIn(kSplitCases));

TEST(UnixLineEnds, EndAtLfOrCrLfAndWriteLf) {
  for (std::size_t readSize : kTinyReads) {
    RecordingProgress progress;
    const auto [output, counts] =
        KeepAll("a\nb\r\nc\rd\n\ne", Reading(LineEnds::Lf, readSize), progress);
    EXPECT_EQ(output, "a\nb\nc\rd\n\ne\n");
    EXPECT_EQ(counts.examined, 5);
  }
}

// Without a forced mode, the first terminator read decides, and every Windows file is read
// as before.
struct FirstTerminatorCase {
  const char* what;
  std::string input;
  std::string output;
};

void PrintTo(const FirstTerminatorCase& c, std::ostream* os) {
  *os << c.what;
}

class LineEndsFollowTheFile : public ::testing::TestWithParam<FirstTerminatorCase> {};

TEST_P(LineEndsFollowTheFile, FirstTerminatorDecides) {
  const FirstTerminatorCase& c = GetParam();
  // Reads of 1 to 3 bytes put the first terminator at and across every edge of a read: a CR
  // as the last byte of a read, an LF as the first byte of the next.
  for (std::size_t readSize : kTinyReads) {
    RecordingProgress progress;
    const auto [output, counts] = KeepAll(c.input, Reading(LineEnds::Auto, readSize), progress);
    EXPECT_EQ(output, c.output) << c.what << ", reads of " << readSize;
  }
}

const FirstTerminatorCase kFirstTerminatorCases[] = {
    {"LF first: Unix text", "a\nb\r\nc\rd\n", "a\nb\nc\rd\n"},
    {"an empty first line ended by LF", "\n\nx", "\n\nx\n"},
    {"CR LF first: Windows text", "a\r\nb\nc\r", "a\r\nb\nc\r\n"},
    {"CR first: Windows text", "a\rb\nc", "a\r\nb\nc\r\n"},
    {"a CR before the first LF", "ab\rcd\n", "ab\r\ncd\n\r\n"},
    {"CR LF split by a read", "ab\r\ncd\n", "ab\r\ncd\n\r\n"},
    {"LF after a read of text", "abc\nd\re\n", "abc\nd\re\n"},
    {"no terminator at all", "abc", "abc\r\n"},
    {"an empty file", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineEndsFollowTheFile, ::testing::ValuesIn(kFirstTerminatorCases));

TEST(LineEndsFollowTheFile, UnixTextFromTheWindowsRunCall) {
  TempFolder folder;
  WriteFile(folder.File("in"), "error one\nfine\nerror two\n");
  RecordingProgress progress;
  const RunCounts counts =
      RunFilter(folder.File("in"), folder.File("out"), Contain("ERROR"), progress);
  EXPECT_EQ(ReadFile(folder.File("out")), "error one\nerror two\n");
  EXPECT_EQ(counts.removed, 1);
}

// A line longer than the limit stops the run and names the line; the lines up to the limit,
// terminators not counted, pass.
TEST(LineLimit, ALongerLineStopsTheRunNamingIt) {
  struct Case {
    const char* what;
    std::string input;
    LineEnds lineEnds;
    int tooLongLine;  // 0: the run succeeds
  };
  const Case cases[] = {
      {"lines of the limit pass", "abcd\nefgh\n", LineEnds::Auto, 0},
      {"a CR LF is not counted", "abcd\r\nefgh\r\n", LineEnds::Lf, 0},
      {"nor is a CR", "abcd\rabcd", LineEnds::Cr, 0},
      {"one byte over", "abcde\n", LineEnds::Auto, 1},
      {"the second line", "ab\nabcdefgh\nab\n", LineEnds::Lf, 2},
      {"a last line without terminator", "ab\rabcdefgh", LineEnds::Cr, 2},
      {"a file without any terminator", std::string(100, 'x'), LineEnds::Auto, 1},
  };
  for (const Case& c : cases) {
    for (std::size_t readSize : kTinyReads) {
      RecordingProgress progress;
      try {
        KeepAll(c.input, Reading(c.lineEnds, readSize, 4), progress);
        EXPECT_EQ(c.tooLongLine, 0) << c.what << ": no error";
      } catch (const FilterError& error) {
        EXPECT_EQ(error.Kind(), FilterErrorKind::LineTooLong) << c.what;
        EXPECT_EQ(error.Reason(), "line " + std::to_string(c.tooLongLine) +
                                      " is longer than 4 bytes, the longest line allowed")
            << c.what << ", reads of " << readSize;
      }
    }
  }
}

TEST(LineLimit, OnSeveralThreadsTheSameLineIsNamed) {
  std::string input;
  for (int i = 0; i < 500; ++i)
    input += "line " + std::to_string(i) + "\n";
  input += std::string(300, 'x') + "\n";  // line 501, across several chunks
  input += "after\n";
  for (std::size_t chunkSize : {16, 64, 4096}) {
    LineReading reading = Reading(LineEnds::Auto, kDefaultReadSize, 100);
    reading.parallelFrom = 1;
    reading.chunkSize = chunkSize;
    reading.threads = 2;
    RecordingProgress progress;
    SCOPED_TRACE("chunks of " + std::to_string(chunkSize));
    const auto error = ErrorOf([&] { KeepAll(input, reading, progress); });
    if (error) {
      EXPECT_EQ(error->Reason(), "line 501 is longer than 100 bytes, the longest line allowed");
    }
  }
}

// The largest limits a size can hold take every line, as no limit would.
TEST(LineLimit, TheLargestLimitsTakeEveryLine) {
  for (const std::size_t limit : {SIZE_MAX, SIZE_MAX - 1}) {
    for (std::size_t readSize : kTinyReads) {
      RecordingProgress progress;
      const auto [output, counts] =
          KeepAll("ab\r\ncd\r\nef", Reading(LineEnds::Auto, readSize, limit), progress);
      EXPECT_EQ(output, "ab\r\ncd\r\nef\r\n") << "reads of " << readSize;
    }
  }
}

// A line as long as the limit and ended by CR LF passes on several threads as on one, also
// where its CR is the last byte a chunk reads at first (the chunk and 64 KiB beyond it) and its
// LF comes only with the next read.
TEST(LineLimit, OnSeveralThreadsALineAsLongAsTheLimitPasses) {
  constexpr std::size_t kChunkSize = 16;
  const std::size_t limit = kChunkSize + (64 << 10) - 3;  // after "a\n", the CR falls last
  const std::string line(limit, 'x');
  for (const std::uint64_t parallelFrom : {0, 1}) {
    LineReading reading = Reading(LineEnds::Auto, kDefaultReadSize, limit);
    reading.parallelFrom = parallelFrom;
    reading.chunkSize = kChunkSize;
    reading.threads = 2;
    RecordingProgress progress;
    const auto [output, counts] = KeepAll("a\n" + line + "\r\nb\n", reading, progress);
    EXPECT_EQ(counts.examined, 3) << "from " << parallelFrom;
    EXPECT_TRUE(output == "a\n" + line + "\nb\n") << "from " << parallelFrom;
  }
}

TEST(LineLimit, IsSaidInTheUnitItWasSetIn) {
  TempFolder folder;
  WriteFile(folder.File("in"), std::string(3 << 20, 'x'));
  InputFile input = InputFile::Open(folder.File("in"));
  OutputFile output = OutputFile::Create(folder.File("out"), ExistingOutput::Refuse, input);
  RecordingProgress progress;
  const auto error = ErrorOf([&] {
    RunFilterOnFiles(input, output, KeepEverything(), progress,
                     Reading(LineEnds::Auto, kDefaultReadSize, 2 << 20));
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Path(), folder.File("in"));
  EXPECT_EQ(error->Reason(), "line 1 is longer than 2 MiB, the longest line allowed");
}

TEST(FilterRun, CountsKeptAndRemovedAndWritesOnlyKeptLines) {
  TempFolder folder;
  WriteFile(folder.File("in"), "apple\r\nBanana\rcherry\r\napple pie");
  WriteFile(folder.File("out"), "old contents that must go");
  RecordingProgress progress;
  const RunCounts counts =
      RunFilter(folder.File("in"), folder.File("out"), Contain("APPLE"), progress);
  EXPECT_EQ(ReadFile(folder.File("out")), "apple\r\napple pie\r\n");
  EXPECT_EQ(counts.kept, 2);
  EXPECT_EQ(counts.removed, 2);
  EXPECT_EQ(counts.examined, 4);
}

TEST(FilterRun, NoKeptLineLeavesAnEmptyOutput) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\r\nb\r\n");
  WriteFile(folder.File("out"), "old");
  RecordingProgress progress;
  const RunCounts counts = RunFilter(folder.File("in"), folder.File("out"), Contain("z"), progress);
  EXPECT_EQ(ReadFile(folder.File("out")), "");
  EXPECT_EQ(counts.removed, 2);
}

// The count shown is always a multiple of 50, grows, and ends at the last multiple reached;
// the window yields before every block.
TEST(FilterRun, ShowsLinesExaminedInFifties) {
  const std::pair<int, std::vector<std::int64_t>> cases[] = {
      {0, {}}, {49, {}}, {50, {50}}, {100, {100}}, {120, {100}}, {1234, {1200}}};
  for (const auto& [lines, lastBlockOnly] : cases) {
    std::string input;
    for (int i = 0; i < lines; ++i)
      input += "line\r\n";
    // One block for the whole file; then blocks of a line or two, which pass every multiple.
    for (std::size_t readSize : {kDefaultReadSize, std::size_t{7}}) {
      RecordingProgress progress;
      KeepAll(input, Reading(LineEnds::Auto, readSize), progress);
      if (readSize == kDefaultReadSize) {
        EXPECT_EQ(progress.shown, lastBlockOnly) << lines << " lines";
        EXPECT_EQ(progress.yields, lines > 0 ? 1 : 0) << lines << " lines";
      } else {
        std::vector<std::int64_t> everyFifty;
        for (int shown = 50; shown <= lines; shown += 50)
          everyFifty.push_back(shown);
        EXPECT_EQ(progress.shown, everyFifty) << lines << " lines in small blocks";
      }
    }
  }
}

TEST(FilterRun, LineEndsAcrossTheReadBufferEdge) {
  // A CR LF whose CR is the last byte of the first read, and a line longer than the buffer.
  TempFolder folder;
  const std::size_t readSize = 64;
  std::string input(readSize - 1, 'a');
  input += "\r\n";
  input += std::string(5 * readSize, 'b') + "\r";
  input += "c";
  WriteFile(folder.File("in"), input);
  InputFile in = InputFile::Open(folder.File("in"));
  OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
  RecordingProgress progress;
  const RunCounts counts =
      RunFilterOnFiles(in, out, KeepEverything(), progress, Reading(LineEnds::Cr, readSize));
  EXPECT_EQ(counts.examined, 3);
  EXPECT_EQ(ReadFile(folder.File("out")),
            std::string(readSize - 1, 'a') + "\r\n" + std::string(5 * readSize, 'b') + "\r\nc\r\n");
}

TEST(FilterRun, AHundredMegabyteLine) {
  TempFolder folder;
  std::string input(100 << 20, 'x');
  input.replace(input.size() / 2, 6, "needle");
  WriteFile(folder.File("in"), input);
  input.clear();
  RecordingProgress progress;
  const RunCounts counts =
      RunFilter(folder.File("in"), folder.File("out"), Contain("NEEDLE"), progress);
  EXPECT_EQ(counts.kept, 1);
  struct stat info {};
  ASSERT_EQ(::stat(folder.File("out").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, (100 << 20) + 2);
}

TEST(FilterRun, StopsOnRequestAndRemovesTheOutputItCreated) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\rb\rc\rd\r");
  InputFile input = InputFile::Open(folder.File("in"));
  {
    OutputFile output = OutputFile::Create(folder.File("out"), ExistingOutput::Refuse, input);
    RecordingProgress progress;
    progress.stopAfterYields = 2;
    const auto error = ErrorOf([&] {
      RunFilterOnFiles(input, output, KeepEverything(), progress, Reading(LineEnds::Auto, 2));
    });
    ASSERT_TRUE(error) << "the run was not stopped";
    EXPECT_EQ(error->Kind(), FilterErrorKind::Stopped);
    EXPECT_EQ(progress.yields, 3);
  }
  EXPECT_EQ(ReadFile(folder.File("in")), "a\rb\rc\rd\r");
  EXPECT_FALSE(testing::Exists(folder.File("out")));
}

// A failed run leaves no file of its own making behind; a file the person agreed to replace
// stays, as far as the run wrote it.
TEST(FilterRun, AFailedRunRemovesOnlyTheOutputItCreated) {
  for (const bool outputExisted : {false, true}) {
    TempFolder folder;
    WriteFile(folder.File("in"), "short\n" + std::string(kDefaultMaxLineLength / 512, 'x'));
    if (outputExisted)
      WriteFile(folder.File("out"), "old contents");
    InputFile input = InputFile::Open(folder.File("in"));
    {
      OutputFile output = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, input);
      RecordingProgress progress;
      EXPECT_THROW(RunFilterOnFiles(input, output, KeepEverything(), progress,
                                    Reading(LineEnds::Auto, kDefaultReadSize, 1000)),
                   FilterError);
    }
    EXPECT_EQ(testing::Exists(folder.File("out")), outputExisted);
    if (outputExisted) {
      EXPECT_EQ(ReadFile(folder.File("out")), "short\n");  // what the run wrote before it failed
    }
  }
}

// A file large enough for every core is filtered to the same bytes and counts as on one.
TEST(FilterRun, OnEveryCoreAsOnOne) {
  std::string input;
  std::uint32_t state = 1;
  for (int i = 0; input.size() < (12u << 20); ++i) {
    state = state * 1103515245 + 12345;
    input += (state >> 16) % 7 == 0 ? "ERROR " : "info ";
    input += std::to_string(state % 100000) + (i % 3 == 0 ? "\r\n" : "\n");
  }
  ConditionSet set = Contain("error");
  set.rows[1] = {ConditionOperator::DoNotContain, "7"};
  set.joiner = Joiner::JoinAnd;
  TempFolder folder;
  WriteFile(folder.File("in"), input);
  std::string outputs[2];
  RunCounts counts[2];
  for (int parallel = 0; parallel < 2; ++parallel) {
    LineReading reading;
    reading.parallelFrom = parallel == 1 ? 1 : 0;
    reading.threads = 2;
    InputFile in = InputFile::Open(folder.File("in"));
    OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
    RecordingProgress progress;
    counts[parallel] = RunFilterOnFiles(in, out, set, progress, reading);
    outputs[parallel] = ReadFile(folder.File("out"));
  }
  EXPECT_GT(counts[0].kept, 1000);
  EXPECT_EQ(counts[1].kept, counts[0].kept);
  EXPECT_EQ(counts[1].examined, counts[0].examined);
  EXPECT_TRUE(outputs[1] == outputs[0]);
}

// A file that changes under a run: cut short to 20000 bytes or, with bytes to append, grown,
// before the run's second block.
class ChangingInput : public RunProgress {
 public:
  ChangingInput(std::string path, std::string appended)
      : path_(std::move(path)), appended_(std::move(appended)) {}
  void ShowBytesRead(std::uint64_t bytesRead) override { bytesRead_ = bytesRead; }
  // The bytes of the file the run had read when it last said.
  std::uint64_t BytesRead() const { return bytesRead_; }
  void YieldToWindow() override {
    if (++yields_ != 2)
      return;
    if (appended_.empty()) {
      EXPECT_EQ(::truncate(path_.c_str(), 20000), 0);
      return;
    }
    const int file = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(file, 0);
    EXPECT_EQ(::write(file, appended_.data(), appended_.size()),
              static_cast<ssize_t>(appended_.size()));
    ::close(file);
  }
  void ShowLinesExamined(std::int64_t) override {}

 private:
  std::string path_;
  std::string appended_;
  int yields_ = 0;
  std::uint64_t bytesRead_ = 0;
};

// However an ordinary file is read, mapped or read into a buffer, in reads of any size, the run
// gives the same bytes: a mark at the start, line ends across reads, a line longer than a read, a
// last line without its terminator.
TEST(FilterRun, MappedOrReadTheSameBytes) {
  const std::string inputs[] = {
      "\xEF\xBB\xBF"
      "first\r\nsecond\rthird\nfourth",
      "a\nb\r\nc\rd\n\ne",
      std::string(1000, 'x') + "\r\n" + std::string(3000, 'y') + "\r",
      "no terminator at all",
      "\r\n\r\n\n",
  };
  for (const std::string& input : inputs) {
    for (const LineEnds lineEnds : {LineEnds::Auto, LineEnds::Cr, LineEnds::Lf}) {
      TempFolder folder;
      const Outcome expected =
          Filtered(folder, input, KeepEverything(), Reading(lineEnds, kDefaultReadSize));
      for (const FileReading fileReading : {FileReading::Mapped, FileReading::Read}) {
        for (const std::size_t readSize : {kDefaultReadSize, std::size_t{1}, std::size_t{3}}) {
          LineReading reading = Reading(lineEnds, readSize);
          reading.fileReading = fileReading;
          const Outcome outcome = Filtered(folder, input, KeepEverything(), reading);
          EXPECT_EQ(outcome.output, expected.output)
              << input << ", mapped " << (fileReading == FileReading::Mapped) << ", reads of "
              << readSize;
          EXPECT_EQ(outcome.counts.kept, expected.counts.kept);
        }
      }
    }
  }
}

// A file cut short while a run reads it, however it is read (into a buffer or mapped, on one
// thread or several, decoded from UTF-16, decompressed, a part of it on one thread or several),
// stops the run with InputChanged, never a crash, and the output the run made goes; what the run
// had read by then is what it showed. (Read and not mapped, a file cut short was taken as far as
// it went: a prefix of the output, as if it were the whole.)
TEST(FilterRun, AFileCutShortDuringARunStopsItHoweverItIsRead) {
  TempFolder folder;
  std::string text;
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i)
    text += "line number " + std::to_string(i) + "\n";
  const std::string utf16 = "\xff\xfe" + testing::Encoded(text, "UTF-8", "UTF-16LE");
  struct Case {
    const char* what;
    const std::string& input;
    FileReading fileReading;
    unsigned threads;  // 0 for one
    std::optional<PartChoice> part;
  };
  const std::string gzip = testing::Compress(Compression::Gzip, text);
  const Case cases[] = {
      {"read", text, FileReading::Read, 0, std::nullopt},
      {"mapped", text, FileReading::Mapped, 0, std::nullopt},
      {"on two threads", text, FileReading::Auto, 2, std::nullopt},
      {"UTF-16", utf16, FileReading::Auto, 0, std::nullopt},
      {"gzip", gzip, FileReading::Auto, 0, std::nullopt},
      {"the first of two parts, read", text, FileReading::Read, 0, PartChoice{1, 2}},
      {"the first of two parts, mapped", text, FileReading::Mapped, 0, PartChoice{1, 2}},
      {"the first of two parts, on two threads", text, FileReading::Auto, 2, PartChoice{1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(folder.File("in"), c.input);
    ::unlink(folder.File("out").c_str());
    LineReading reading = Reading(LineEnds::Auto, 4096);
    reading.fileReading = c.fileReading;
    if (c.threads > 0) {
      reading.parallelFrom = 1;
      reading.chunkSize = 4096;
      reading.threads = c.threads;
    }
    InputFile in = InputFile::Open(folder.File("in"));
    ChangingInput progress(folder.File("in"), "");
    std::optional<FilterError> error;
    try {
      if (c.part) {
        PartInput part = OpenFilePart(in, {}, *c.part, reading);
        OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
        RunFilterOnPart(part, out, KeepEverything(), progress, reading);
      } else {
        OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
        RunFilterOnFiles(in, out, KeepEverything(), progress, reading);
      }
    } catch (const FilterError& failure) {
      error = failure;
    }
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->Kind(), FilterErrorKind::InputChanged) << error->Reason();
    EXPECT_EQ(error->Path(), folder.File("in"));
    EXPECT_EQ(error->Reason(), "the file was cut short while the run read it");
    EXPECT_FALSE(testing::Exists(folder.File("out")));
    EXPECT_LT(progress.BytesRead(), c.input.size());
  }
}

// A file that grows during a run is read to its new end, mapped or not: what lies beyond the
// mapping is read, the line unfinished at its end included.
TEST(FilterRun, AFileThatGrowsDuringARunIsReadToItsEnd) {
  TempFolder folder;
  std::string input;
  for (int i = 0; input.size() < 30000; ++i)
    input += "line number " + std::to_string(i) + "\r\n";
  input += "unfinished";
  const std::string appended = " and finished\r\nlast\r\n";
  for (const FileReading fileReading : {FileReading::Read, FileReading::Mapped}) {
    WriteFile(folder.File("in"), input);
    LineReading reading = Reading(LineEnds::Auto, 4096);
    reading.fileReading = fileReading;
    InputFile in = InputFile::Open(folder.File("in"));
    OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
    ChangingInput progress(folder.File("in"), appended);
    RunFilterOnFiles(in, out, KeepEverything(), progress, reading);
    EXPECT_EQ(ReadFile(folder.File("out")), input + appended)
        << "mapped " << (fileReading == FileReading::Mapped);
  }
}

// A symbolic link to a file that does not exist: the run makes the file, and a failed run
// removes that file and leaves the link.
TEST(FilterRun, AFailedRunThroughALinkRemovesTheFileItMade) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\n" + std::string(100, 'x') + "\n");
  ASSERT_EQ(::symlink(folder.File("target").c_str(), folder.File("link").c_str()), 0);
  InputFile input = InputFile::Open(folder.File("in"));
  {
    OutputFile output = OutputFile::Create(folder.File("link"), ExistingOutput::Replace, input);
    RecordingProgress progress;
    EXPECT_THROW(RunFilterOnFiles(input, output, KeepEverything(), progress,
                                  Reading(LineEnds::Auto, kDefaultReadSize, 10)),
                 FilterError);
  }
  EXPECT_FALSE(testing::Exists(folder.File("target")));
  struct stat link {};
  EXPECT_EQ(::lstat(folder.File("link").c_str(), &link), 0);
}

// A file that took the output's name after the run created it is not the run's to remove.
TEST(FilterRun, RemovesNothingThatTookTheOutputsName) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\n");
  InputFile input = InputFile::Open(folder.File("in"));
  {
    OutputFile output = OutputFile::Create(folder.File("out"), ExistingOutput::Refuse, input);
    ASSERT_EQ(::unlink(folder.File("out").c_str()), 0);
    WriteFile(folder.File("out"), "someone else's");
  }
  EXPECT_EQ(ReadFile(folder.File("out")), "someone else's");
}

// A program that ends at once in the middle of a run still gets the lines kept so far into
// the output.
class EndingAtOnce : public RunProgress {
 public:
  void YieldToWindow() override {
    if (++yields_ == 3)
      std::_Exit(0);
  }
  void ShowLinesExamined(std::int64_t) override {}

 private:
  int yields_ = 0;
};

TEST(FilterRunDeathTest, EndingAtOnceKeepsTheLinesKeptSoFar) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\nb\nc\nd\n");
  EXPECT_EXIT(
      {
        // Reads of two bytes: a line a block, so that two lines are kept before it ends.
        InputFile input = InputFile::Open(folder.File("in"));
        OutputFile output = OutputFile::Create(folder.File("out"), ExistingOutput::Refuse, input);
        EndingAtOnce progress;
        RunFilterOnFiles(input, output, KeepEverything(), progress, Reading(LineEnds::Auto, 2));
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(folder.File("out")), "a\nb\n");
}

// Leaves the process room bytes of address space beyond what it uses now.
// Where the system cannot start every thread asked for (no memory for their stacks), the run
// goes on with those it could start, or on the calling thread alone: it neither ends the
// program nor loses a line.
TEST(FilterRunDeathTest, GoesOnWithTheThreadsThatCouldBeStarted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own reservations leave a limit on address space no meaning";
#endif
  TempFolder folder;
  std::string input;
  for (int i = 0; i < 2000; ++i)
    input += "line " + std::to_string(i) + "\n";
  WriteFile(folder.File("in"), input);
  // Room for no thread's stack of 8 MiB, then for one.
  for (const std::size_t room : {std::size_t{2} << 20, std::size_t{12} << 20}) {
    EXPECT_EXIT(
        {
          LimitAddressSpace(room);
          LineReading reading;
          reading.parallelFrom = 1;
          reading.chunkSize = 64;
          reading.threads = 4;
          InputFile in = InputFile::Open(folder.File("in"));
          OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
          RecordingProgress progress;
          const RunCounts counts = RunFilterOnFiles(in, out, KeepEverything(), progress, reading);
          std::_Exit(counts.kept == 2000 && ReadFile(folder.File("out")) == input ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "room for " << (room >> 20) << " MiB";
  }
}

// A line that holds the operand at every byte costs a run little more memory than the line,
// mapped or read: the search keeps one occurrence for each line, not one for each byte.
TEST(FilterRunDeathTest, ALineFullOfTheOperandTakesLittleMoreMemoryThanItself) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own reservations leave a limit on address space no meaning";
#endif
  constexpr std::size_t kLine = std::size_t{24} << 20;
  TempFolder folder;
  WriteFile(folder.File("in"), std::string(kLine, 'a') + "\nb\naa\n");
  for (const FileReading fileReading : {FileReading::Mapped, FileReading::Read}) {
    EXPECT_EXIT(
        {
          // Room for the line and a buffer grown to hold it, not for a word for each byte.
          LimitAddressSpace(2 * kLine);
          LineReading reading;
          reading.fileReading = fileReading;
          InputFile in = InputFile::Open(folder.File("in"));
          OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
          RecordingProgress progress;
          const RunCounts counts = RunFilterOnFiles(in, out, Contain("a"), progress, reading);
          std::_Exit(counts.kept == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (fileReading == FileReading::Mapped ? "mapped" : "read");
  }
}

// Whether the pages of the file at path, from offset on, are out of memory.
bool OutOfMemoryFrom(const std::string& path, std::size_t offset) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (file < 0 || ::fstat(file, &info) != 0)
    return false;
  const auto size = static_cast<std::size_t>(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0);
  ::close(file);
  if (mapped == MAP_FAILED)
    return false;
  std::vector<unsigned char> pages((size + 4095) / 4096);
  bool out = ::mincore(mapped, size, pages.data()) == 0;
  for (std::size_t page = offset / 4096; out && page < pages.size(); ++page)
    out = (pages[page] & 1) == 0;
  ::munmap(mapped, size);
  return out;
}

// A long line that a file's mapping holds is never copied out of it, which would take as much
// memory again: not at the end of the file, the last line having no terminator, nor where the
// pages of the rest of the line are not in memory and the rest of the file is read.
TEST(FilterRunDeathTest, ALongLineStaysInTheMapping) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own reservations leave a limit on address space no meaning";
#endif
  constexpr std::size_t kLine = std::size_t{24} << 20;
  constexpr std::size_t kInMemory = std::size_t{8} << 20;
  // On a disk, where the pages of a file can be dropped: the tests' own folder may be in memory.
  std::string path = "/var/tmp/sievix-long-line-XXXXXX";
  const int made = ::mkstemp(path.data());
  if (made < 0)
    GTEST_SKIP() << "no folder on a disk to write to";
  ::close(made);
  TempFolder folder;
  struct Case {
    const char* what;
    std::string text;
    bool dropped;  // the pages after the first kInMemory bytes out of memory
  };
  const Case cases[] = {
      {"the last line", "first\n" + std::string(kLine, 'a'), false},
      {"the rest out of memory", "first\n" + std::string(kLine, 'a') + "\nlast\n", true},
  };
  for (const Case& c : cases) {
    WriteFile(path, c.text);
    if (c.dropped) {
      const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(file, 0);
      ASSERT_EQ(::fdatasync(file), 0);
      ASSERT_EQ(::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED), 0);
      ASSERT_EQ(::posix_fadvise(file, 0, 0, POSIX_FADV_RANDOM), 0);  // no reading ahead
      std::string block(std::size_t{64} << 10, '\0');
      for (std::size_t at = 0; at < kInMemory; at += block.size())
        ASSERT_GT(::pread(file, block.data(), block.size(), static_cast<off_t>(at)), 0);
      ::close(file);
      if (!OutOfMemoryFrom(path, kInMemory))
        continue;  // this file system keeps the pages of its files in memory
    }
    EXPECT_EXIT(
        {
          // Room for the mapped file, not for a copy of the line besides.
          LimitAddressSpace(kLine + (std::size_t{12} << 20));
          try {
            InputFile in = InputFile::Open(path);
            OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
            RecordingProgress progress;
            const RunCounts counts = RunFilterOnFiles(in, out, KeepEverything(), progress);
            std::_Exit(counts.kept == (c.dropped ? 3 : 2) ? 0 : 1);
          } catch (const FilterError&) {
            std::_Exit(2);
          }
        },
        ::testing::ExitedWithCode(0), "")
        << c.what;
  }
  ::unlink(path.c_str());
}

// Every file failure names the file and its kind, and the input is never harmed.
struct FailureCase {
  const char* what;
  std::string input;   // relative to the temp folder unless absolute
  std::string output;  // likewise
  std::string namedFile;
  FilterErrorKind kind;
};

std::string InFolder(const TempFolder& folder, const std::string& path) {
  return path.empty() || path[0] == '/' ? path : folder.File(path);
}

TEST(FilterRun, FileFailuresRaiseOneErrorNamingTheFile) {
  using enum FilterErrorKind;
  const FailureCase cases[] = {
      {"missing input", "missing", "out", "missing", System},
      {"input is a folder", "sub", "out", "sub", System},
      {"output in a missing folder", "in", "no/such/out", "no/such/out", System},
      {"output is a folder", "in", "sub", "sub", System},
      {"output is a device", "in", "/dev/null", "/dev/null", NotOrdinaryFile},
      {"output is a pipe without a reader", "in", "fifo", "fifo", NotOrdinaryFile},
      {"output is the input", "in", "in", "in", OutputIsInput},
      {"output is a symbolic link to the input", "in", "link", "link", OutputIsInput},
      {"output is a hard link to the input", "in", "hard", "hard", OutputIsInput},
      {"output through a path with dots", "in", "sub/../in", "sub/../in", OutputIsInput},
  };
  for (const FailureCase& c : cases) {
    TempFolder folder;
    const std::string original = "keep me\r\nintact\r\n";
    WriteFile(folder.File("in"), original);
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(folder.File("in").c_str(), folder.File("link").c_str()), 0);
    ASSERT_EQ(::link(folder.File("in").c_str(), folder.File("hard").c_str()), 0);
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    RecordingProgress progress;
    SCOPED_TRACE(c.what);
    const auto error = ErrorOf([&] {
      RunFilter(InFolder(folder, c.input), InFolder(folder, c.output), KeepEverything(), progress);
    });
    if (error) {
      EXPECT_EQ(error->Path(), InFolder(folder, c.namedFile));
      EXPECT_EQ(error->Kind(), c.kind);
      EXPECT_FALSE(error->Reason().empty());
    }
    EXPECT_EQ(ReadFile(folder.File("in")), original) << c.what;
  }
}

TEST(FilterRun, AFullDiskIsASystemError) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\r");
  InputFile input = InputFile::Open(folder.File("in"));
  OutputFile output = OutputFile::Create("/dev/full", ExistingOutput::Replace, input);
  RecordingProgress progress;
  const auto error = ErrorOf([&] { RunFilterOnFiles(input, output, KeepEverything(), progress); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind(), FilterErrorKind::System);
  EXPECT_EQ(error->SystemError(), ENOSPC);
  EXPECT_EQ(error->Path(), "/dev/full");
}

// A pipe that has a reader is refused too, and at once, where only ordinary files will do.
TEST(FilterRun, RefusesAPipeWithAReaderWhereOnlyFilesWillDo) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\r");
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  const int reader = ::open(folder.File("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  InputFile input = InputFile::Open(folder.File("in"));
  const auto error = ErrorOf([&] {
    OutputFile::Create(folder.File("fifo"), ExistingOutput::Replace, input,
                       OutputKinds::OrdinaryFilesOnly);
  });
  ::close(reader);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind(), FilterErrorKind::NotOrdinaryFile);
}

TEST(FilterRun, RefusesAnExistingOutputWhenAsked) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\r");
  WriteFile(folder.File("out"), "old");
  InputFile input = InputFile::Open(folder.File("in"));
  const auto error =
      ErrorOf([&] { OutputFile::Create(folder.File("out"), ExistingOutput::Refuse, input); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind(), FilterErrorKind::OutputExists);
  EXPECT_EQ(ReadFile(folder.File("out")), "old");
}

}  // namespace
}  // namespace sievix::filter
