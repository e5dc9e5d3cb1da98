/*
 * Checks that ParseKeys turns key notation text into KeyStroke values in the order they are typed.
 * One parameterised suite compares each accepted text with its exact expected strokes. A second
 * suite checks that each malformed text yields no strokes at all, not a partial list. A last test
 * pins the upper bound of a repeat count. Char and Named build the expected strokes; their flags
 * come from which of '^', '+' and '%' appear in a short modifier string.
 */
#include "platform/posix/key_notation.h"

#include <gtest/gtest.h>

#include <string>

namespace sievix::platform {
namespace {

// Builds a character stroke whose three flags are set by the presence of '^', '+' and '%' in mods,
// in that field order, so Char('c', "^") sets only the first.
KeyStroke Char(char32_t c, std::string_view mods = "") {
  return {NamedKey::Character, c, mods.find('^') != std::string_view::npos,
          mods.find('+') != std::string_view::npos, mods.find('%') != std::string_view::npos};
}

// Same as Char for a named key, with the character field left at 0 because a named key carries no
// code point.
KeyStroke Named(NamedKey key, std::string_view mods = "") {
  return {key, 0, mods.find('^') != std::string_view::npos,
          mods.find('+') != std::string_view::npos, mods.find('%') != std::string_view::npos};
}

// An empty strokes list is a valid outcome: "{left 0}" and "+()x" before its x parse to nothing
// rather than failing.
struct ParseCase {
  std::string text;
  std::vector<KeyStroke> strokes;
};

class ParseKeysTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseKeysTest, GivesTheStrokesInOrder) {
  // ASSERT before dereferencing, because comparing through an empty optional would be undefined;
  // the text is streamed so a failure names its case.
  const std::optional<std::vector<KeyStroke>> strokes = ParseKeys(GetParam().text);
  ASSERT_TRUE(strokes.has_value()) << GetParam().text;
  EXPECT_EQ(*strokes, GetParam().strokes) << GetParam().text;
}

// Worked example: in "^(a+b)" the group gives '^' to both a and b, while '+' reaches only the b
// that follows it, giving Char('a', "^") then Char('b', "^+"). Braces escape the special
// characters one by one, and a name in braces ignores case.
INSTANTIATE_TEST_SUITE_P(
    Notation, ParseKeysTest,
    testing::Values(
        ParseCase{"", {}}, ParseCase{"ab", {Char('a'), Char('b')}},
        // The suggested-name selection: shift applies to every repeat of the named key.
        ParseCase{"{end}+{left 3}",
                  {Named(NamedKey::End), Named(NamedKey::Left, "+"), Named(NamedKey::Left, "+"),
                   Named(NamedKey::Left, "+")}},
        ParseCase{"{left 0}", {}},
        ParseCase{"{right 2}", {Named(NamedKey::Right), Named(NamedKey::Right)}},
        ParseCase{"^c", {Char('c', "^")}},
        // A modifier applies to the next key only.
        ParseCase{"^cv", {Char('c', "^"), Char('v')}},
        ParseCase{"+{insert}", {Named(NamedKey::Insert, "+")}},
        ParseCase{"{ins}{del}{delete}",
                  {Named(NamedKey::Insert), Named(NamedKey::Delete), Named(NamedKey::Delete)}},
        ParseCase{"%{ }r", {Char(' ', "%"), Char('r')}},
        ParseCase{"{  3}", {Char(' '), Char(' '), Char(' ')}},
        ParseCase{"^+%{home}", {Named(NamedKey::Home, "^+%")}},
        ParseCase{"+(ab)c", {Char('a', "+"), Char('b', "+"), Char('c')}},
        ParseCase{"^(a+b)", {Char('a', "^"), Char('b', "^+")}}, ParseCase{"+()x", {Char('x')}},
        ParseCase{"{{}{}}{+}{^}{%}{~}{(}{)}",
                  {Char('{'), Char('}'), Char('+'), Char('^'), Char('%'), Char('~'), Char('('),
                   Char(')')}},
        ParseCase{"{x 2}", {Char('x'), Char('x')}},
        ParseCase{"{END}{Left}", {Named(NamedKey::End), Named(NamedKey::Left)}},
        ParseCase{"{enter}~{tab}{esc}{bs}",
                  {Named(NamedKey::Enter), Named(NamedKey::Enter), Named(NamedKey::Tab),
                   Named(NamedKey::Escape), Named(NamedKey::Backspace)}},
        ParseCase{"{f1}{F12}", {Named(NamedKey::F1), Named(NamedKey::F12)}},
        ParseCase{"a b", {Char('a'), Char(' '), Char('b')}},
        ParseCase{"\xc3\xa9{\xe2\x82\xac}", {Char(U'\u00e9'), Char(U'\u20ac')}}));

// Each text here must be rejected as a whole, so the result is compared with nullopt rather than
// an empty vector.
class MalformedKeysTest : public testing::TestWithParam<std::string> {};

TEST_P(MalformedKeysTest, GivesNoStrokes) {
  EXPECT_EQ(ParseKeys(GetParam()), std::nullopt) << GetParam();
}

// Covers unclosed or stray braces and parentheses, unknown names, bad repeat counts, modifiers
// with no key after them, repeats over the limit, one too large for any integer, and malformed
// encoded bytes.
INSTANTIATE_TEST_SUITE_P(Notation, MalformedKeysTest,
                         testing::Values("{", "{}", "{end", "{left 3", "{left x}", "{left 3x}",
                                         "{left }", "{nosuchkey}", "}", "a}", ")", "(a", "^", "a+",
                                         "+^%", "+)", "(+)", "{left 1001}",
                                         "{left 99999999999999999999}", "\xff", "\xc3", "\xe2\x82",
                                         "\xc0\xaf", "\xed\xa0\x80"));

// Builds "{left N}" with N equal to kMaxKeyRepeat, so together with the rejected "{left 1001}" the
// accepted bound is exact and expands to exactly N strokes.
TEST(ParseKeys, AcceptsTheLargestRepeat) {
  const auto strokes = ParseKeys("{left " + std::to_string(kMaxKeyRepeat) + "}");
  ASSERT_TRUE(strokes.has_value());
  EXPECT_EQ(strokes->size(), static_cast<std::size_t>(kMaxKeyRepeat));
}

}  // namespace
}  // namespace sievix::platform
