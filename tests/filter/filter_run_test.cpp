/*
 * Runs the line filter on real files in a temporary folder and checks what it writes, what it
 * counts and how it reports progress. In CR mode, CR or CR LF ends a line and a lone LF is an
 * ordinary byte; in LF mode, LF or CR LF ends a line. Each kept line is written back with that
 * mode's terminator, even when the input's last line had none. RecordingProgress stands in for the
 * window: it counts yields, records every count shown and can ask for a stop. An InputFile is
 * opened first and passed to OutputFile::Create, which checks the output against it.
 */
#include "filter/filter_run.h"

#include "filter/text_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sievix::filter {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// StopRequested turns true once yields passes stopAfterYields. The default of 1 << 30 is never
// reached here, so only tests that lower it ever stop.
class RecordingProgress : public RunProgress {
 public:
  void YieldToWindow() override { ++yields; }
  void ShowLinesExamined(std::int64_t examined) override { shown.push_back(examined); }
  bool StopRequested() override { return yields > stopAfterYields; }

  int yields = 0;
  int stopAfterYields = 1 << 30;
  std::vector<std::int64_t> shown;
};

// No input written in these tests equals this operand, so every line is kept and the output shows
// the splitting alone.
ConditionSet KeepEverything() {
  ConditionSet set;
  set.rows[0] = {ConditionOperator::DoNotEqual, "\x01 never a line"};
  return set;
}

ConditionSet Contain(std::string operand) {
  ConditionSet set;
  set.rows[0] = {ConditionOperator::Contain, std::move(operand)};
  return set;
}

// lines is the number of lines expected to be examined. Because every line is kept, it is also the
// kept count and the number of yields.
struct SplitCase {
  const char* what;
  std::string input;
  std::string output;
  std::int64_t lines;
};

// Lets gtest name each instance by its description instead of dumping the raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.what;
}

class LineSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, WritesEveryKeptLineWithCrLf) {
  const SplitCase& c = GetParam();
  // Tiny reads as well, so that terminators also fall across reads.
  for (std::size_t readSize : {kDefaultReadSize, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    TempFolder folder;
    WriteFile(folder.File("in"), c.input);
    InputFile input = InputFile::Open(folder.File("in"));
    OutputFile output = OutputFile::Create(folder.File("out"), ExistingOutput::Refuse, input);
    RecordingProgress progress;
    const RunCounts counts =
        RunFilterOnFiles(input, output, KeepEverything(), progress, LineEnds::Cr, readSize);
    EXPECT_EQ(ReadFile(folder.File("out")), c.output) << c.what << ", reads of " << readSize;
    EXPECT_EQ(counts.examined, c.lines) << c.what;
    EXPECT_EQ(counts.kept, c.lines) << c.what;
    EXPECT_EQ(counts.removed, 0) << c.what;
    EXPECT_EQ(progress.yields, c.lines) << c.what << ": one yield before every line";
  }
}

// The output is each line plus CR LF. For example, "a\n\rb" splits into "a\n", ended by the CR,
// and "b", giving "a\n\r\nb\r\n".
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

// Here the lines are "a", "b" with its CR dropped, "c\rd" with the lone CR kept, "" and "e". That
// makes 5 lines, each written with LF.
TEST(UnixLineEnds, EndAtLfOrCrLfAndWriteLf) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\nb\r\nc\rd\n\ne");
  for (std::size_t readSize : {kDefaultReadSize, std::size_t{1}}) {
    InputFile input = InputFile::Open(folder.File("in"));
    OutputFile output = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, input);
    RecordingProgress progress;
    const RunCounts counts =
        RunFilterOnFiles(input, output, KeepEverything(), progress, LineEnds::Lf, readSize);
    EXPECT_EQ(ReadFile(folder.File("out")), "a\nb\nc\rd\n\ne\n");
    EXPECT_EQ(counts.examined, 5);
  }
}

// "APPLE" finds "apple", so the default condition ignores case. The lone CR after "Banana" ends
// that line, and the old output is replaced.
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

// Counts are shown only at multiples of 50, so 120 lines show 50 and 100 but not 120. Yields still
// come once per line.
TEST(FilterRun, ShowsLinesExaminedAfterEveryFiftiethLineOnly) {
  const std::pair<int, std::vector<std::int64_t>> cases[] = {
      {0, {}}, {49, {}}, {50, {50}}, {100, {50, 100}}, {120, {50, 100}}};
  for (const auto& [lines, expected] : cases) {
    TempFolder folder;
    std::string input;
    for (int i = 0; i < lines; ++i)
      input += "line\r\n";
    WriteFile(folder.File("in"), input);
    RecordingProgress progress;
    RunFilter(folder.File("in"), folder.File("out"), KeepEverything(), progress);
    EXPECT_EQ(progress.shown, expected) << lines << " lines";
    EXPECT_EQ(progress.yields, lines);
  }
}

// The 63 'a's fill the first 64-byte read up to its CR, so the LF is the first byte of the next
// read. The 320 'b's span five reads. The final "c" has no terminator, which still makes 3 lines.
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
      RunFilterOnFiles(in, out, KeepEverything(), progress, LineEnds::Cr, readSize);
  EXPECT_EQ(counts.examined, 3);
  EXPECT_EQ(ReadFile(folder.File("out")),
            std::string(readSize - 1, 'a') + "\r\n" + std::string(5 * readSize, 'b') + "\r\nc\r\n");
}

// 100 << 20 is 104857600 bytes, all on one line. The output is that line plus CR LF, hence the +
// 2.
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

// With stopAfterYields at 2, the stop is seen after the third yield, before the third line. The
// count of 3 shows no yield came after it, and the input must be unchanged.
TEST(FilterRun, StopsOnRequestWithBothFilesClosed) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\rb\rc\rd\r");
  RecordingProgress progress;
  progress.stopAfterYields = 2;
  EXPECT_THROW(RunFilter(folder.File("in"), folder.File("out"), KeepEverything(), progress),
               FilterStopped);
  EXPECT_EQ(progress.yields, 3);
  EXPECT_EQ(ReadFile(folder.File("in")), "a\rb\rc\rd\r");
}

// Every file failure names the file, and the input is never harmed.
struct FailureCase {
  const char* what;
  std::string input;   // relative to the temp folder unless absolute
  std::string output;  // likewise
  std::string namedFile;
};

// Absolute paths such as /dev/full, and the empty path, pass through unchanged.
std::string InFolder(const TempFolder& folder, const std::string& path) {
  return path.empty() || path[0] == '/' ? path : folder.File(path);
}

// Each case gets a new folder with a sub folder, a symbolic link and a hard link to the input. The
// four cases whose output reaches the input by another name must be refused with that name, and
// the input is compared afterwards.
TEST(FilterRun, FileFailuresRaiseOneErrorNamingTheFile) {
  const FailureCase cases[] = {
      {"missing input", "missing", "out", "missing"},
      {"input is a folder", "sub", "out", "sub"},
      {"output in a missing folder", "in", "no/such/out", "no/such/out"},
      {"output is a folder", "in", "sub", "sub"},
      {"full disk", "in", "/dev/full", "/dev/full"},
      {"output is the input", "in", "in", "in"},
      {"output is a symbolic link to the input", "in", "link", "link"},
      {"output is a hard link to the input", "in", "hard", "hard"},
      {"output through a path with dots", "in", "sub/../in", "sub/../in"},
  };
  for (const FailureCase& c : cases) {
    TempFolder folder;
    const std::string original = "keep me\r\nintact\r\n";
    WriteFile(folder.File("in"), original);
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(folder.File("in").c_str(), folder.File("link").c_str()), 0);
    ASSERT_EQ(::link(folder.File("in").c_str(), folder.File("hard").c_str()), 0);
    RecordingProgress progress;
    try {
      RunFilter(InFolder(folder, c.input), InFolder(folder, c.output), KeepEverything(), progress);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const FilterError& error) {
      EXPECT_EQ(error.Path(), InFolder(folder, c.namedFile)) << c.what;
      EXPECT_FALSE(error.Reason().empty()) << c.what;
    }
    EXPECT_EQ(ReadFile(folder.File("in")), original) << c.what;
  }
}

// Refuse makes Create throw when the output exists, and the old contents stay.
TEST(FilterRun, RefusesAnExistingOutputWhenAsked) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\r");
  WriteFile(folder.File("out"), "old");
  InputFile input = InputFile::Open(folder.File("in"));
  EXPECT_THROW(OutputFile::Create(folder.File("out"), ExistingOutput::Refuse, input), FilterError);
  EXPECT_EQ(ReadFile(folder.File("out")), "old");
}

}  // namespace
}  // namespace sievix::filter
