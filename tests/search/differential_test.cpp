// The engine against the obviously correct, obviously slow filter of reference_filter.h, on
// seeded random inputs; patterns against a second engine that matches each line alone.

#include "input/input_file.h"
#include "no_progress.h"
#include "reference_filter.h"
#include "run/filter_run.h"
#include "run/output_file.h"
#include "search/conditions.h"
#include "search/operands.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <unistd.h>
#include <vector>

namespace sievix::filter {
namespace {

// Pieces that make the hard cases likely: case pairs, characters that upper-case to ASCII or to
// longer forms, terminators, NUL and bytes that are not valid UTF-8.
const std::vector<std::string> kPieces = {
    "a",
    "b",
    "A",
    "B",
    "i",
    "I",
    "s",
    "S",
    "ab",
    "AB",
    " ",
    "\r",
    "\n",
    "\r\n",
    std::string(1, '\0'),
    "\xC3\xA9" /* é */,
    "\xC3\x89" /* É */,
    "\xC4\xB1" /* ı */,
    "\xC5\xBF" /* ſ */,
    "\xC3\x9F" /* ß */,
    "\xE9",
    "\xC9",
    "\x80",
    "\xC3",
    "\xE9\x80\x80",
    "\xF0\x9F\x98\x80",
    "\xE2\x82\xAC",
    "xyz",
    "err",
    "ERR",
    "k",
    "\xE2\x84\xAA" /* KELVIN SIGN */,
    "1",
    " 0-",
};

std::string RandomText(std::mt19937& random, int maxPieces, bool allowTerminators) {
  std::uniform_int_distribution<int> count(0, maxPieces);
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::string text;
  for (int n = count(random); n > 0; --n) {
    const std::string& piece = kPieces[pick(random)];
    if (!allowTerminators && piece.find_first_of("\r\n") != std::string::npos)
      continue;
    text += piece;
  }
  return text;
}

ConditionSet RandomSet(std::mt19937& random) {
  std::uniform_int_distribution<int> op(0, 4), joiner(0, 2), coin(0, 1), often(0, 9);
  ConditionSet set;
  // Row 0 without a chosen operator now and then, which the engine must judge as the line
  // test does.
  const int op0 = op(random);
  set.rows[0] = {static_cast<ConditionOperator>(often(random) == 0 ? op0 : op0 % 4),
                 RandomText(random, 3, false)};
  // Now and then an empty first operand, which the window and sievix-cli never run with but
  // the engine must still judge as the line test does.
  if (set.rows[0].operand.empty() && often(random) != 0)
    set.rows[0].operand.push_back('a');
  if (coin(random) == 1)
    set.rows[1] = {static_cast<ConditionOperator>(op(random)), RandomText(random, 3, false)};
  // Now and then an operand with a terminator, which no line can hold.
  if (often(random) == 0)
    set.rows[0].operand += "\r";
  set.joiner = static_cast<Joiner>(joiner(random));
  set.caseSensitive = coin(random) == 1;
  // As sievix-cli takes them: a second row with an empty operand takes part.
  set.emptyOperandsTakePart = coin(random) == 1;
  return set;
}

// Now and then replaces an operand with a stretch of the input or one of its lines, so that
// long operands occur and whole lines are equal to one, with the case of some letters turned.
void TakeOperandsFromInput(std::mt19937& random, const std::string& input, ConditionSet& set) {
  std::uniform_int_distribution<int> coin(0, 1), rarely(0, 3);
  for (ConditionRow& row : set.rows) {
    if (input.empty() || rarely(random) != 0)
      continue;
    const std::size_t from =
        std::uniform_int_distribution<std::size_t>(0, input.size() - 1)(random);
    std::string operand;
    if (coin(random) == 1) {
      const std::size_t lineStart = input.find_last_of("\r\n", from);
      const std::size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
      operand = input.substr(begin, input.find_first_of("\r\n", begin) - begin);
    } else {
      const int most = rarely(random) == 0 ? 150 : 12;
      operand = input.substr(from, std::uniform_int_distribution<std::size_t>(1, most)(random));
    }
    for (char& c : operand)
      if (std::isalpha(static_cast<unsigned char>(c)) && rarely(random) == 0)
        c = static_cast<char>(c ^ 0x20);
    if (!operand.empty())
      row.operand = operand;
  }
}

// Now and then turns the rows into patterns, made with their second forms.
reference::PatternMatcher MakePatterns(std::mt19937& random, reference::Decoding decoding,
                                       ConditionSet& set) {
  std::uniform_int_distribution<int> coin(0, 1);
  std::array<std::wstring, 2> second;
  for (std::size_t i = 0; i < set.rows.size(); ++i) {
    if (coin(random) == 0 || (i == 1 && set.rows[1].operand.empty()))
      continue;
    const reference::Pattern pattern =
        reference::PatternMaker(random, decoding, set.caseSensitive).Make();
    set.rows[i] = {coin(random) == 0 ? ConditionOperator::Match : ConditionOperator::DoNotMatch,
                   pattern.engine};
    second[i] = pattern.second;
  }
  return reference::SecondEngine(decoding, second);
}

// The set as the single-line test takes it: patterns in UTF-8.
ConditionSet ForLineTest(ConditionSet set) {
  for (ConditionRow& row : set.rows)
    if (IsPattern(row.conditionOperator))
      row.operand = *PatternForSearch(row.operand, OperandEncoding::Locale);
  return set;
}

const char* const kTerminators[] = {"\r\n", "\r", "\n"};
const LineEnds kModes[] = {LineEnds::Auto, LineEnds::Cr, LineEnds::Lf};

void CompareOnRandomInputs(const char* localeName, bool utf8, reference::Decoding decoding) {
  testing::ScopedLocale locale(localeName);
  if (!locale.Active())
    GTEST_SKIP() << localeName << " is not installed";
  std::mt19937 random(20261214);
  testing::TempFolder folder;
  for (int round = 0; round < 1500; ++round) {
    ConditionSet set = RandomSet(random);
    std::string input;
    // Now and then many lines, so that blocks hold more than a few, or long ones.
    const int mostLines = round % 50 == 0 ? 3000 : round % 10 == 0 ? 300 : 12;
    const int mostPieces = round % 7 == 0 ? 40 : 8;
    for (int line = std::uniform_int_distribution<int>(0, mostLines)(random); line > 0; --line)
      input += RandomText(random, mostPieces, true) + kTerminators[round % 3];
    input += RandomText(random, 4, true);
    TakeOperandsFromInput(random, input, set);
    reference::PatternMatcher patterns;
    if (round % 2 == 1)
      patterns = MakePatterns(random, decoding, set);
    LineReading reading;
    reading.lineEnds = kModes[(round / 3) % 3];  // every mode meets every kind of terminator
    reading.readSize = round % 5 == 0 ? 1 + round % 10 : round % 5 == 1 ? 64 : kDefaultReadSize;
    // Every fourth round on several threads, in chunks of a few bytes, about a line or more.
    if (round % 4 == 3) {
      reading.parallelFrom = 1;
      const std::size_t mostChunk = round % 8 == 3 ? 12 : 60;
      reading.chunkSize = 2 + std::uniform_int_distribution<std::size_t>(0, mostChunk)(random);
      reading.threads = 2 + round % 3;
    }
    // The other rounds alternate between a mapped file and one read into a buffer.
    if (round % 4 != 3 && round % 2 == 0)
      reading.fileReading = FileReading::Mapped;
    // Now and then a limit that some lines break.
    if (round % 6 == 2)
      reading.maxLineLength = std::uniform_int_distribution<std::size_t>(0, 30)(random);
    // New files each round: rewriting one in place makes the file system write it out.
    ::unlink(folder.File("in").c_str());
    ::unlink(folder.File("out").c_str());
    testing::WriteFile(folder.File("in"), input);

    const reference::Run expected =
        reference::Filter(input, set, utf8, reading.lineEnds, reading.maxLineLength, &patterns);
    InputFile in = InputFile::Open(folder.File("in"));
    RunCounts counts;
    try {
      OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
      NoProgress progress;
      counts = RunFilterOnFiles(in, out, set, progress, reading);
      ASSERT_EQ(expected.tooLongLine, 0) << "round " << round << ": no error";
    } catch (const FilterError& error) {
      ASSERT_EQ(error.Kind(), FilterErrorKind::LineTooLong) << "round " << round;
      ASSERT_EQ(error.Reason(),
                reference::TooLongReason(expected.tooLongLine, reading.maxLineLength))
          << "round " << round;
      ASSERT_FALSE(testing::Exists(folder.File("out"))) << "round " << round;
      continue;
    }
    const std::string output = testing::ReadFile(folder.File("out"));
    ASSERT_EQ(output, expected.output) << "round " << round << ", patterns '" << set.rows[0].operand
                                       << "', '" << set.rows[1].operand << "'";
    ASSERT_EQ(counts.kept, expected.counts.kept) << "round " << round;
    ASSERT_EQ(counts.removed, expected.counts.removed) << "round " << round;

    // The single-line test agrees too.
    const std::string line = RandomText(random, 8, false);
    ASSERT_EQ(TestLine(line, ForLineTest(set)), reference::LineKept(line, set, utf8, &patterns))
        << "round " << round;
  }
}

TEST(Differential, Utf8Locale) {
  CompareOnRandomInputs("C.UTF-8", true, reference::Decoding::Utf8);
}
TEST(Differential, TurkishUtf8Locale) {
  CompareOnRandomInputs("tr_TR.UTF-8", true, reference::Decoding::Utf8);
}
TEST(Differential, PlainCLocale) {
  CompareOnRandomInputs("C", false, reference::Decoding::OnlyAscii);
}
TEST(Differential, Latin1Locale) {
  CompareOnRandomInputs("en_US.ISO-8859-1", false, reference::Decoding::Latin1);
}

}  // namespace
}  // namespace sievix::filter
