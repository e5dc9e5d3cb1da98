// Inputs that once made the search quadratic: near misses of a long operand at almost every
// position; and the patterns that make a backtracking engine take exponential time, on long
// lines they do not match. Each would take minutes (or years) that way and takes a moment in
// linear time. Each runs in a child process under a limit on processor time, which ends it
// (SIGXCPU) if the search grows worse than linear, so the test fails instead of hanging; no time
// is measured.

#include "input/input_file.h"
#include "no_progress.h"
#include "run/filter_run.h"
#include "run/output_file.h"
#include "search/conditions.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace sievix::filter {
namespace {

// Far beyond what the linear search needs here even under the sanitizers, far short of what a
// quadratic one would.
constexpr rlim_t kProcessorSeconds = 30;

// The operand is one character repeated; each line holds two runs of it one shorter than the
// operand, each ended by another letter.
constexpr std::size_t kOperandSize = 1'000'000;
constexpr int kLines = 4;

void LimitProcessorTime() {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = kProcessorSeconds;
  setrlimit(RLIMIT_CPU, &limit);
}

struct HostileCase {
  const char* what;
  const char* locale;
  std::string filler;  // the character repeated
  bool caseSensitive;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.what;
}

const HostileCase kHostileCases[] = {
    {"ignoring case", "C.UTF-8", "a", false},
    {"case sensitive", "C.UTF-8", "a", true},
    // Not valid UTF-8: compared line by line, where a match must also be of whole characters.
    {"an operand that is not valid text", "C.UTF-8", "\x80", true},
    // In Turkish the i upper-cases outside ASCII, so the operand is compared line by line.
    {"a Turkish i, line by line", "tr_TR.UTF-8", "i", false},
};

class LinearTime : public ::testing::TestWithParam<HostileCase> {};

TEST_P(LinearTime, NearMissesOfALongOperand) {
  const HostileCase& c = GetParam();
  testing::ScopedLocale locale(c.locale);
  if (!locale.Active())
    GTEST_SKIP() << c.locale << " is not installed";
  std::string operand;
  for (std::size_t i = 0; i < kOperandSize; ++i)
    operand += c.filler;
  const std::string run = operand.substr(c.filler.size()) + "x";
  const std::string line = run + run + "\n";
  std::string input;
  for (int i = 0; i < kLines; ++i)
    input += line;
  testing::TempFolder folder;
  testing::WriteFile(folder.File("in"), input);
  ConditionSet set;
  set.rows[0] = {ConditionOperator::DoNotContain, operand};
  set.caseSensitive = c.caseSensitive;

  EXPECT_EXIT(
      {
        LimitProcessorTime();
        InputFile in = InputFile::Open(folder.File("in"));
        OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
        NoProgress progress;
        const RunCounts counts = RunFilterOnFiles(in, out, set, progress);
        // The line test on its own, on one such line.
        const bool kept = TestLine(line.substr(0, line.size() - 1), set);
        std::_Exit(counts.kept == kLines && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LinearTime, ::testing::ValuesIn(kHostileCases));

// A pattern and a line of 40,000 bytes that it does not match, on which a backtracking engine
// tries more ways than it could ever finish.
struct HostilePattern {
  const char* pattern;
  std::string line;
};

void PrintTo(const HostilePattern& c, std::ostream* os) {
  *os << c.pattern;
}

constexpr std::size_t kPatternLine = 40'000;

// head, then count times filler, then tail.
std::string Line(const char* head, std::size_t count, char filler, const char* tail) {
  std::string line = head;
  line.append(count, filler);
  line.append(tail);
  return line;
}

const HostilePattern kHostilePatterns[] = {
    {"(a|aa)*c", Line("", kPatternLine - 1, 'a', "b")},
    {"(x+x+)+y", Line("y", kPatternLine - 1, 'x', "")},
    {"(a*)*b", Line("", kPatternLine, 'a', "")},
    {"^(\\w+\\s?)*$", Line("", kPatternLine - 1, 'a', "!")},
    {"^(\\w+\\s?)*$", Line("a a a a ", kPatternLine - 9, 'a', "!")},
};

class LinearTimePatterns : public ::testing::TestWithParam<HostilePattern> {};

// Whether the whole run (case sensitive and not) keeps every line, and the line test too.
bool KeepsEveryLine(const HostilePattern& c, const testing::TempFolder& folder) {
  bool kept = true;
  for (const bool caseSensitive : {false, true}) {
    ConditionSet set;
    set.rows[0] = {ConditionOperator::DoNotMatch, c.pattern};
    set.caseSensitive = caseSensitive;
    InputFile in = InputFile::Open(folder.File("in"));
    OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
    NoProgress progress;
    const RunCounts counts = RunFilterOnFiles(in, out, set, progress);
    // The line test on its own, which runs the pattern on the line whatever its literals.
    kept = kept && counts.kept == kLines && TestLine(c.line, set);
  }
  return kept;
}

TEST_P(LinearTimePatterns, LongLinesThePatternMisses) {
  const HostilePattern& c = GetParam();
  testing::ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.Active());
  std::string input;
  for (int i = 0; i < kLines; ++i)
    input += c.line + "\n";
  testing::TempFolder folder;
  testing::WriteFile(folder.File("in"), input);
  EXPECT_EXIT(
      {
        LimitProcessorTime();
        std::_Exit(KeepsEveryLine(c, folder) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LinearTimePatterns, ::testing::ValuesIn(kHostilePatterns));

}  // namespace
}  // namespace sievix::filter
