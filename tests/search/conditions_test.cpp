/*
 * Tests how condition sets judge lines. First it checks that operator and joiner list texts map
 * only on an exact match. Then a table of cases is run twice, once through TestLine on a single
 * line and once through BlockFilter on a block that repeats the line, so every expected outcome
 * must hold in both roles. Last, it checks how case folding and pattern meaning change with the
 * current locale. Each test sets its locale with ScopedLocale before matching, and tests that need
 * an optional locale skip those checks when it is not installed.
 */
#include "search/conditions.h"

#include "input/input_file.h"
#include "run/output_file.h"
#include "search/block_filter.h"
#include "search/case_folding.h"
#include "search/operands.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace sievix::filter {
namespace {

using Op = ConditionOperator;
constexpr Op kContain = Op::Contain;
constexpr Op kNotContain = Op::DoNotContain;
constexpr Op kEqual = Op::Equal;
constexpr Op kNotEqual = Op::DoNotEqual;
constexpr Op kNone = Op::NotChosen;
constexpr Op kMatch = Op::Match;
constexpr Op kNotMatch = Op::DoNotMatch;

// The defaults leave row 1 with the NotChosen operator and an empty operand, and the joiner
// NotChosen. So Set(kContain, "a") is a one-condition set, while Set(kContain, "a",
// Joiner::JoinAnd, kNotContain, "b") means "contains a and does not contain b".
ConditionSet Set(Op op0, std::string operand0, Joiner joiner = Joiner::NotChosen, Op op1 = kNone,
                 std::string operand1 = "", bool caseSensitive = false) {
  ConditionSet set;
  set.rows[0] = {op0, std::move(operand0)};
  set.rows[1] = {op1, std::move(operand1)};
  set.joiner = joiner;
  set.caseSensitive = caseSensitive;
  return set;
}

// Takes the set by value and returns the changed copy, so it can wrap a Set(...) call directly
// inside a table entry.
ConditionSet CaseSensitive(ConditionSet set) {
  set.caseSensitive = true;
  return set;
}

// As sievix-cli gives them: every row with an operator takes part, whatever its operand.
ConditionSet EmptyTakesPart(ConditionSet set) {
  // Without this flag a row whose operand is empty is skipped, as the "row 1 with empty operand is
  // ignored" case shows.
  set.emptyOperandsTakePart = true;
  return set;
}

// Any difference in case, spacing or trailing blanks gives NotChosen. The two vocabularies do not
// overlap either: "And" is no operator and "contain" is no joiner.
TEST(ListTexts, MapExactlyAndOnlyExactly) {
  EXPECT_EQ(OperatorFromListText("contain"), Op::Contain);
  EXPECT_EQ(OperatorFromListText("do not contain"), Op::DoNotContain);
  EXPECT_EQ(OperatorFromListText("equal"), Op::Equal);
  EXPECT_EQ(OperatorFromListText("do not equal"), Op::DoNotEqual);
  for (const char* other : {"", "Contain", "contain ", "do  not contain", "And"})
    EXPECT_EQ(OperatorFromListText(other), Op::NotChosen) << '"' << other << '"';
  EXPECT_EQ(JoinerFromListText("And"), Joiner::JoinAnd);
  EXPECT_EQ(JoinerFromListText("Or"), Joiner::JoinOr);
  for (const char* other : {"", "and", "OR", "Or ", "contain"})
    EXPECT_EQ(JoinerFromListText(other), Joiner::NotChosen) << '"' << other << '"';
}

// One table row. what names the case in messages, line is tested as a single line without a
// terminator, and kept is the expected result for both the line test and the block test.
struct LineCase {
  const char* what;
  ConditionSet set;
  std::string line;
  bool kept;
};

// gtest prints a parameter through this overload, so a failure is reported by its description
// instead of the struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.what;
}

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, KeepsOrRemoves) {
  // Folding follows the current locale, so each case runs under C.UTF-8. ASSERT stops the test
  // instead of letting it judge with another locale's folding.
  testing::ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.Active());
  const LineCase& c = GetParam();
  EXPECT_EQ(TestLine(c.line, c.set), c.kept) << c.what << ": line '" << c.line << "'";
}

// Some outcomes to keep in mind when editing. Row 1 with an operand but no operator still counts
// under And ("ab" is removed) but not under Or. A row 0 with no operator keeps nothing. An empty
// operand drops its row unless EmptyTakesPart is set. Row 1 with an operand but no joiner removes
// the line. Invalid bytes match only themselves and are never folded.
const LineCase kLineCases[] = {
    {"ignoring case, upper operand", Set(kContain, "ERROR"), "Error in line 3", true},
    {"ignoring case, lower operand", Set(kContain, "error"), "Error in line 3", true},
    {"case sensitive, exact", CaseSensitive(Set(kContain, "Error")), "Error in line 3", true},
    {"case sensitive, upper", CaseSensitive(Set(kContain, "ERROR")), "Error in line 3", false},
    {"case sensitive, lower", CaseSensitive(Set(kContain, "error")), "Error in line 3", false},
    {"equal is whole-line: trailing blank in line", Set(kEqual, "abc"), "abc ", false},
    {"equal is whole-line: trailing blank in operand", Set(kEqual, "abc "), "abc", false},
    {"do not equal, trailing blank in line", Set(kNotEqual, "abc"), "abc ", true},
    {"do not equal, trailing blank in operand", Set(kNotEqual, "abc "), "abc", true},
    {"equal ignoring case", Set(kEqual, "ABC"), "aBc", true},
    {"empty line, contain", Set(kContain, "x"), "", false},
    {"empty line, equal", Set(kEqual, "x"), "", false},
    {"empty line, do not contain", Set(kNotContain, "x"), "", true},
    {"empty line, do not equal", Set(kNotEqual, "x"), "", true},
    {"leading blank of the operand counts", Set(kContain, " x"), "xyz", false},
    {"wildcards are ordinary", Set(kContain, "a*c"), "abc", false},
    {"wildcards are ordinary, present", Set(kContain, "a*c"), "xa*cx", true},
    {"row 1 without operator, And", Set(kContain, "a", Joiner::JoinAnd, kNone, "b"), "ab", false},
    {"row 1 without operator, Or", Set(kContain, "a", Joiner::JoinOr, kNone, "b"), "ab", true},
    {"row 1 without operator, Or, row 0 fails", Set(kContain, "a", Joiner::JoinOr, kNone, "b"), "b",
     false},
    {"row 1 not the opposite of a passing row", Set(kContain, "a", Joiner::JoinOr, kNone, "a"), "b",
     false},
    {"row 1 with empty operand is ignored", Set(kContain, "a", Joiner::JoinAnd, kEqual, ""), "abc",
     true},
    {"row 1 with empty operand, no joiner", Set(kContain, "a", Joiner::NotChosen, kEqual, ""),
     "abc", true},
    {"empty operand taking part, equal: empty line", EmptyTakesPart(Set(kEqual, "")), "", true},
    {"empty operand taking part, equal: other line", EmptyTakesPart(Set(kEqual, "")), " ", false},
    {"empty operand taking part, do not equal", EmptyTakesPart(Set(kNotEqual, "")), "", false},
    {"row 1 with empty operand taking part, Or",
     EmptyTakesPart(Set(kContain, "a", Joiner::JoinOr, kEqual, "")), "", true},
    {"row 1 with empty operand taking part, And",
     EmptyTakesPart(Set(kContain, "a", Joiner::JoinAnd, kNotEqual, "")), "abc", true},
    {"row 1 with empty operand taking part, And, fails",
     EmptyTakesPart(Set(kContain, "a", Joiner::JoinAnd, kEqual, "")), "abc", false},
    {"row 1 without operator takes no part", EmptyTakesPart(Set(kContain, "a")), "abc", true},
    {"row 1 with operand but no joiner", Set(kContain, "a", Joiner::NotChosen, kContain, "a"),
     "abc", false},
    {"a And not b: ac", Set(kContain, "a", Joiner::JoinAnd, kNotContain, "b"), "ac", true},
    {"a And not b: abc", Set(kContain, "a", Joiner::JoinAnd, kNotContain, "b"), "abc", false},
    {"a And not b: b", Set(kContain, "a", Joiner::JoinAnd, kNotContain, "b"), "b", false},
    {"a Or not b: ac", Set(kContain, "a", Joiner::JoinOr, kNotContain, "b"), "ac", true},
    {"a Or not b: abc", Set(kContain, "a", Joiner::JoinOr, kNotContain, "b"), "abc", true},
    {"a Or not b: c", Set(kContain, "a", Joiner::JoinOr, kNotContain, "b"), "c", true},
    {"a Or not b: b", Set(kContain, "a", Joiner::JoinOr, kNotContain, "b"), "b", false},
    {"row 0 never chosen", Set(kNone, "a"), "a", false},
    {"NUL is an ordinary character", Set(kContain, std::string("a\0b", 3)),
     std::string("xa\0bx", 5), true},
    {"accented letters fold", Set(kContain, "\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89", true},
    {"sharp s stays one character", Set(kContain, "SS"),
     "stra\xC3\x9F"
     "e",
     false},
    {"dotless i upper-cases to I", Set(kEqual, "I"), "\xC4\xB1", true},
    {"invalid bytes compare as themselves", Set(kContain, "\xE9"), "caf\xE9", true},
    {"an invalid byte never matches inside a character", Set(kContain, "\xE9"), "\xE9\x80\x80",
     false},
    {"invalid bytes are not folded", Set(kEqual, "\xC9"), "\xE9", false},
    // Patterns: each line matched on its own; the block search (CR LF and LF below) agrees.
    {"pattern, a class after a literal", Set(kMatch, "status=5\\d\\d"), "GET status=503 x", true},
    {"pattern, no match", Set(kMatch, "status=5\\d\\d"), "GET status=200 x", false},
    {"pattern, do not match", Set(kNotMatch, "cache=(hit|miss)"), "cache=none", true},
    {"pattern, do not match, ignoring case", Set(kNotMatch, "cache=(hit|miss)"), "CACHE=Hit",
     false},
    {"pattern, ^ at the line's start", Set(kMatch, "^ab"), "abc", true},
    {"pattern, ^ nowhere else", Set(kMatch, "^bc"), "abc", false},
    {"pattern, $ at the line's end, before its line end", Set(kMatch, "bc$"), "abc", true},
    {"pattern, $ nowhere else", Set(kMatch, "ab$"), "abc", false},
    {"pattern, a match never reaches into the next line", Set(kMatch, "c\\s+a"), "abc", false},
    {"pattern, . never takes a line end", Set(kMatch, "c..a"), "abc", false},
    {"pattern, a negated class never takes a line end", Set(kMatch, "c[^x]+a"), "abc", false},
    {"pattern, matching the empty text keeps every line", Set(kMatch, "x*"), "", true},
    {"pattern, literal texts", Set(kMatch, "error|warn"), "a Warning", true},
    {"pattern, literal texts, case sensitive", CaseSensitive(Set(kMatch, "error|warn")),
     "a Warning", false},
    {"pattern, a class with an accent, ignoring case", Set(kMatch, "caf[\xC3\xA9]"), "CAF\xC3\x89",
     true},
    {"pattern, case sensitive, the same letter", CaseSensitive(Set(kMatch, "caf[\xC3\xA9]")),
     "caf\xC3\xA9", true},
    {"pattern, case sensitive, the other case", CaseSensitive(Set(kMatch, "caf[\xC3\xA9]")),
     "caf\xC3\x89", false},
    {"pattern, k ignoring case matches the KELVIN SIGN", Set(kMatch, "ok$"), "O\xE2\x84\xAA", true},
    {"pattern, literal s ignoring case matches LONG S", Set(kMatch, "status"), "\xC5\xBFtatus",
     true},
    {"pattern, \\w is ASCII", Set(kMatch, "^\\w+$"), "caf\xC3\xA9", false},
    {"pattern, . never takes a byte outside UTF-8", Set(kMatch, "caf.$"), "caf\xE9", false},
    {"pattern And text", Set(kMatch, "^2026-", Joiner::JoinAnd, kNotContain, "cache=hit"),
     "2026-12-14 WARN cache=miss", true},
    {"text Or pattern", Set(kContain, "zzz", Joiner::JoinOr, kMatch, "[0-9]{3}"), "code 404", true},
    {"pattern And not pattern", Set(kMatch, "[0-9]", Joiner::JoinAnd, kNotMatch, "^[0-9]+$"),
     "12345", false},
};

// The same cases in the engine's other role: the line three times in a block, searched across
// it, with either kind of line end.
TEST_P(LineTest, TheBlockSearchAgrees) {
  // The same locale as the line test, so both roles fold the same way.
  testing::ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.Active());
  const LineCase& c = GetParam();
  // Every case is checked with CR LF endings and with LF endings.
  for (LineEnds lineEnds : {LineEnds::Cr, LineEnds::Lf}) {
    const std::string terminator = lineEnds == LineEnds::Cr ? "\r\n" : "\n";
    // Each copy ends with a terminator, so the block holds exactly three lines. A pattern that
    // could cross a line end would break these cases: "c\s+a" would find "c\na" in "abc\nabc", yet
    // the table expects the line removed.
    const std::string block = c.line + terminator + c.line + terminator + c.line + terminator;
    // The filter gets the set, the locale's folding, the line-end mode and the block's bounds, and
    // Filter then runs over that same range.
    BlockFilter filter(c.set, CaseFolding::ForCurrentLocale(), lineEnds, block.data(),
                       block.data() + block.size());
    OutputPieces kept;
    RunCounts counts;
    filter.Filter(block.data(), block.data() + block.size(), kept, counts);
    // The three lines are identical, so they must all be kept or all removed. Any other count
    // means one line's verdict depended on the lines around it.
    EXPECT_EQ(counts.kept, c.kept ? 3 : 0)
        << c.what << ", " << (lineEnds == LineEnds::Cr ? "CR" : "LF");
    EXPECT_EQ(counts.examined, 3);
  }
}

// Both TEST_P bodies run once for every entry in kLineCases.
INSTANTIATE_TEST_SUITE_P(Cases, LineTest, ::testing::ValuesIn(kLineCases));

// Shows that the same bytes compare differently depending on the locale in force.
TEST(CaseFolding, FollowsTheLocale) {
  {
    testing::ScopedLocale latin1("en_US.ISO-8859-1");
    // These checks run only where the locale is installed; otherwise they are silently left out.
    if (latin1.Active()) {
      EXPECT_TRUE(TestLine("caf\xC9", Set(kContain, "\xE9")));  // é and É, byte by byte
    }
  }
  {
    testing::ScopedLocale turkish("tr_TR.UTF-8");
    if (turkish.Active()) {
      // Here i upper-cases to the dotted capital I, so i and I do not match.
      EXPECT_FALSE(TestLine("I", Set(kEqual, "i")));
      EXPECT_TRUE(TestLine("\xC4\xB0", Set(kEqual, "i")));
    }
  }
  // The C locale must exist. In it only ASCII letters fold, and every byte stands alone.
  testing::ScopedLocale plain("C");
  ASSERT_TRUE(plain.Active());
  EXPECT_TRUE(TestLine("ABC", Set(kEqual, "abc")));
  // Under C the two-byte sequences are separate bytes that differ and are not folded as one
  // character, so they are not equal.
  EXPECT_FALSE(TestLine("\xC3\x89", Set(kEqual, "\xC3\xA9")));  // bytes only: no UTF-8 here
}

// A pattern given in a single-byte locale means the characters its bytes stand for there, and
// so does the text; in the C locale a byte from 128 up is a character of its own. The line test
// takes the pattern as a run does, converted by PatternForSearch.
TEST(Patterns, MeanTheCharactersOfTheLocale) {
  // Converts the pattern from the locale's encoding to UTF-8 with PatternForSearch, as a run does,
  // before the line test. A failed conversion is reported, and value_or("") lets the test go on
  // with an empty pattern.
  const auto matches = [](const std::string& line, const std::string& pattern, bool caseSensitive) {
    const std::optional<std::string> inUtf8 = PatternForSearch(pattern, OperandEncoding::Locale);
    EXPECT_TRUE(inUtf8) << pattern;
    ConditionSet set = Set(kMatch, inUtf8.value_or(""));
    set.caseSensitive = caseSensitive;
    return TestLine(line, set);
  };
  {
    testing::ScopedLocale latin1("en_US.ISO-8859-1");
    if (latin1.Active()) {
      EXPECT_TRUE(matches("CAF\xC9", "caf\xE9", false));  // \xE9 is \xE9 here, \xC9 its capital
      EXPECT_FALSE(matches("CAF\xC9", "caf\xE9", true));
      // Under Latin-1 the one byte is one character, so "." covers it and $ follows right after.
      EXPECT_TRUE(matches("caf\xE9", "^caf.$", true));  // one character
      // A class range given in locale bytes works as a range of the characters those bytes stand
      // for.
      EXPECT_TRUE(matches("\xE9t\xE9", "^[\xE0-\xFF]t", true));
    }
  }
  testing::ScopedLocale plain("C");
  ASSERT_TRUE(plain.Active());
  // In the C locale a byte from 128 up is its own character, so it matches itself literally and
  // "." takes it alone. Compare the UTF-8 case where "." never takes such a byte.
  EXPECT_TRUE(matches("caf\xE9", "caf\xE9$", true));
  EXPECT_TRUE(matches("caf\xE9", "^caf.$", true));
  // The \xC9 byte is not treated as the capital of \xE9 in C. Only the ASCII letters fold, which
  // is why the next line matches.
  EXPECT_FALSE(matches("CAF\xC9", "caf\xE9", false));  // no case outside ASCII
  EXPECT_TRUE(matches("CAF\xE9", "caf\xE9", false));
}

}  // namespace
}  // namespace sievix::filter
