// The engine against a small reference that is obviously correct and obviously slow: lines are
// split by hand, decoded into characters, upper-cased one by one and compared as sequences.

#include "filter/conditions.h"
#include "filter/filter_run.h"
#include "filter/text_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <random>
#include <unistd.h>
#include <vector>

namespace sievix::filter {
namespace {

// A character: a code point, or for a byte outside any valid UTF-8 sequence, -1 - byte.
using Characters = std::vector<long>;

std::size_t ValidSequenceLength(const unsigned char* p, std::size_t left, long& codePoint) {
  struct Form {
    unsigned char first, last;
    int length;
    long low;
  };
  static const Form forms[] = {
      {0x00, 0x7F, 1, 0}, {0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800}, {0xF0, 0xF4, 4, 0x10000}};
  for (const Form& form : forms) {
    if (p[0] < form.first || p[0] > form.last)
      continue;
    if (left < static_cast<std::size_t>(form.length))
      return 0;
    long value = form.length == 1 ? p[0] : p[0] & (0x7F >> form.length);
    for (int i = 1; i < form.length; ++i) {
      if ((p[i] & 0xC0) != 0x80)
        return 0;
      value = value * 64 + (p[i] & 0x3F);
    }
    if (value < form.low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return 0;
    codePoint = value;
    return static_cast<std::size_t>(form.length);
  }
  return 0;
}

Characters Decode(const std::string& text, bool utf8, bool upperCase) {
  Characters characters;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    long codePoint = 0;
    const std::size_t length = utf8 ? ValidSequenceLength(p + at, text.size() - at, codePoint) : 0;
    if (!utf8) {
      characters.push_back(upperCase ? std::toupper(p[at]) : p[at]);
      ++at;
    } else if (length == 0) {
      characters.push_back(-1 - p[at]);
      ++at;
    } else {
      characters.push_back(upperCase ? static_cast<long>(std::towupper(codePoint)) : codePoint);
      at += length;
    }
  }
  return characters;
}

bool ReferenceRow(const std::string& line, const ConditionRow& row, bool caseSensitive, bool utf8) {
  const Characters l = Decode(line, utf8, !caseSensitive);
  const Characters o = Decode(row.operand, utf8, !caseSensitive);
  // An empty operand is found in every line, the empty line included.
  const bool contains = o.empty() || std::search(l.begin(), l.end(), o.begin(), o.end()) != l.end();
  switch (row.conditionOperator) {
    case ConditionOperator::Contain:
      return contains;
    case ConditionOperator::DoNotContain:
      return !contains;
    case ConditionOperator::Equal:
      return l == o;
    case ConditionOperator::DoNotEqual:
      return l != o;
    case ConditionOperator::NotChosen:
      return false;
  }
  return false;
}

bool ReferenceLine(const std::string& line, const ConditionSet& set, bool utf8) {
  const bool r0 = ReferenceRow(line, set.rows[0], set.caseSensitive, utf8);
  if (set.rows[1].operand.empty())
    return r0;
  const bool r1 = ReferenceRow(line, set.rows[1], set.caseSensitive, utf8);
  switch (set.joiner) {
    case Joiner::JoinOr:
      return r0 || r1;
    case Joiner::JoinAnd:
      return r0 && r1;
    case Joiner::NotChosen:
      return false;
  }
  return false;
}

struct ReferenceRun {
  std::string output;
  RunCounts counts;
  std::int64_t tooLongLine = 0;  // the first line longer than the limit, counted from 1
};

ReferenceRun ReferenceFilter(const std::string& input, const ConditionSet& set, bool utf8,
                             LineEnds lineEnds, std::size_t maxLineLength) {
  if (lineEnds == LineEnds::Auto) {
    const std::size_t first = input.find_first_of("\r\n");
    lineEnds = first != std::string::npos && input[first] == '\n' ? LineEnds::Lf : LineEnds::Cr;
  }
  ReferenceRun run;
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < input.size()) {
    const char c = input[at++];
    if (lineEnds == LineEnds::Cr && c == '\r') {
      if (at < input.size() && input[at] == '\n')
        ++at;
      lines.push_back(line);
      line.clear();
    } else if (lineEnds == LineEnds::Lf && c == '\n') {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty())
    lines.push_back(line);
  for (const std::string& l : lines) {
    if (l.size() > maxLineLength) {
      run.tooLongLine = run.counts.examined + 1;
      return run;
    }
    if (ReferenceLine(l, set, utf8)) {
      run.output += l + (lineEnds == LineEnds::Cr ? "\r\n" : "\n");
      ++run.counts.kept;
    } else {
      ++run.counts.removed;
    }
    ++run.counts.examined;
  }
  return run;
}

class NoProgress : public RunProgress {
  void YieldToWindow() override {}
  void ShowLinesExamined(std::int64_t) override {}
};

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
    set.rows[0].operand = "a";
  if (coin(random) == 1)
    set.rows[1] = {static_cast<ConditionOperator>(op(random)), RandomText(random, 3, false)};
  // Now and then an operand with a terminator, which no line can hold.
  if (often(random) == 0)
    set.rows[0].operand += "\r";
  set.joiner = static_cast<Joiner>(joiner(random));
  set.caseSensitive = coin(random) == 1;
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

const char* const kTerminators[] = {"\r\n", "\r", "\n"};
const LineEnds kModes[] = {LineEnds::Auto, LineEnds::Cr, LineEnds::Lf};

void CompareOnRandomInputs(const char* localeName, bool utf8) {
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

    const ReferenceRun expected =
        ReferenceFilter(input, set, utf8, reading.lineEnds, reading.maxLineLength);
    InputFile in = InputFile::Open(folder.File("in"));
    RunCounts counts;
    try {
      OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
      NoProgress progress;
      counts = RunFilterOnFiles(in, out, set, progress, reading);
      ASSERT_EQ(expected.tooLongLine, 0) << "round " << round << ": no error";
    } catch (const FilterError& error) {
      ASSERT_EQ(error.Kind(), FilterErrorKind::LineTooLong) << "round " << round;
      ASSERT_EQ(error.Reason(), "line " + std::to_string(expected.tooLongLine) +
                                    " is longer than " + std::to_string(reading.maxLineLength) +
                                    " bytes, the longest line allowed")
          << "round " << round;
      ASSERT_FALSE(testing::Exists(folder.File("out"))) << "round " << round;
      continue;
    }
    const std::string output = testing::ReadFile(folder.File("out"));
    ASSERT_EQ(output, expected.output) << "round " << round;
    ASSERT_EQ(counts.kept, expected.counts.kept) << "round " << round;
    ASSERT_EQ(counts.removed, expected.counts.removed) << "round " << round;

    // The single-line test agrees too.
    const std::string line = RandomText(random, 8, false);
    ASSERT_EQ(TestLine(line, set), ReferenceLine(line, set, utf8)) << "round " << round;
  }
}

TEST(Differential, Utf8Locale) {
  CompareOnRandomInputs("C.UTF-8", true);
}
TEST(Differential, TurkishUtf8Locale) {
  CompareOnRandomInputs("tr_TR.UTF-8", true);
}
TEST(Differential, PlainCLocale) {
  CompareOnRandomInputs("C", false);
}
TEST(Differential, Latin1Locale) {
  CompareOnRandomInputs("en_US.ISO-8859-1", false);
}

}  // namespace
}  // namespace sievix::filter
