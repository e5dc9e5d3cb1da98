// The line-end rule over bytes and over UTF-16 code units: one table, asked of both.

#include "text/line_ends.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievix::filter {
namespace {

// UTF-16 (little endian) text in memory, read by the rule unit by unit as it reads a file's.
class Utf16Units {
 public:
  using Position = const char*;

  Utf16Units(const char* begin, const char* end) : begin_(begin), end_(end) {}

  Position Begin() const { return begin_; }
  Position End() const { return end_; }
  std::uint32_t UnitAt(Position at) const {
    return static_cast<unsigned char>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
  }
  static Position After(Position at) { return at + 2; }
  static Position Before(Position at) { return at - 2; }
  Position Find(Position from, Position to, std::uint32_t unit) const {
    while (from < to && UnitAt(from) != unit)
      from = After(from);
    return from;
  }
  Position FindCrOrLf(Position from, Position to) const {
    while (from < to && UnitAt(from) != kCr && UnitAt(from) != kLf)
      from = After(from);
    return from;
  }
  std::optional<Position> FindLast(Position from, Position to, std::uint32_t unit) const {
    for (Position at = to; at > from;) {
      at = Before(at);
      if (UnitAt(at) == unit)
        return at;
    }
    return std::nullopt;
  }

 private:
  const char* begin_;
  const char* end_;
};

// ASCII text as bytes and as UTF-16: what the rule answers is asked of both and given back as
// unit indices, which must agree.
class BothForms {
 public:
  explicit BothForms(std::string_view ascii) : bytes_(ascii) {
    for (char c : ascii) {
      utf16_.push_back(c);
      utf16_.push_back('\0');
    }
  }

  template <typename Ask>
  auto Answer(Ask ask) const {
    const ByteUnits bytes(bytes_.data(), bytes_.data() + bytes_.size());
    const Utf16Units units(utf16_.data(), utf16_.data() + utf16_.size());
    const auto fromBytes = ask(
        bytes, [&](std::size_t index) { return bytes_.data() + index; },
        [&](const char* at) { return static_cast<std::size_t>(at - bytes_.data()); });
    const auto fromUnits = ask(
        units, [&](std::size_t index) { return utf16_.data() + 2 * index; },
        [&](const char* at) { return static_cast<std::size_t>(at - utf16_.data()) / 2; });
    EXPECT_EQ(fromBytes, fromUnits) << "bytes and UTF-16 differ on \"" << Visible(bytes_) << '"';
    return fromBytes;
  }

  static std::string Visible(std::string_view text) {
    std::string shown;
    for (char c : text)
      shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return shown;
  }

 private:
  std::string bytes_;
  std::string utf16_;
};

using Indices = std::vector<std::size_t>;

TEST(LineEndRule, TheFirstTerminatorDecides) {
  struct Case {
    const char* text;
    std::optional<LineEnds> decided;
  };
  const Case cases[] = {
      {"", std::nullopt},         {"abc", std::nullopt},    {"a\nb\r", LineEnds::Lf},
      {"a\r\nb\n", LineEnds::Cr}, {"a\rb\n", LineEnds::Cr}, {"\n", LineEnds::Lf},
      {"\r", LineEnds::Cr},
  };
  for (const Case& c : cases) {
    const auto decided = BothForms(c.text).Answer([](const auto& text, auto, auto) {
      return LineEndRule::Decide(text, text.Begin(), text.End());
    });
    EXPECT_EQ(decided, c.decided) << BothForms::Visible(c.text);
  }
}

// Each line from the start: where its content ends and where the next begins.
TEST(LineEndRule, SplitsTextIntoLines) {
  struct Case {
    LineEnds ends;
    const char* text;
    Indices contentEnds;  // then next starts, alternating
  };
  const Case cases[] = {
      {LineEnds::Cr, "a\rb\r\nc\nd", {1, 2, 3, 5, 8, 8}},
      {LineEnds::Lf, "a\rb\r\nc\nd", {3, 5, 6, 7, 8, 8}},
      {LineEnds::Lf, "\r\n\n", {0, 2, 2, 3}},
      {LineEnds::Cr, "a\r\r\n", {1, 2, 2, 4}},
      {LineEnds::Cr, "\n\r", {1, 2}},
      {LineEnds::Lf, "x\r", {2, 2}},
  };
  for (const Case& c : cases) {
    const LineEndRule rule(c.ends);
    const Indices lines = BothForms(c.text).Answer([&](const auto& text, auto, auto index) {
      Indices found;
      for (auto at = text.Begin(); at < text.End();) {
        const auto line = rule.LineFrom(text, at);
        found.push_back(index(line.contentEnd));
        found.push_back(index(line.next));
        at = line.next;
      }
      return found;
    });
    EXPECT_EQ(lines, c.contentEnds) << BothForms::Visible(c.text);
  }
}

// The start of the first line at or after a position, with the text known so far.
TEST(LineEndRule, FindsTheNextLineStart) {
  struct Case {
    LineEnds ends;
    const char* text;
    std::size_t at;
    bool endOfText;
    std::optional<std::size_t> start;
  };
  const Case cases[] = {
      {LineEnds::Lf, "ab\ncd", 3, false, 3},      // right after an LF
      {LineEnds::Lf, "ab\ncd\nef", 4, false, 6},  // inside a line
      {LineEnds::Lf, "ab\ncd", 4, false, std::nullopt},
      {LineEnds::Lf, "ab\ncd", 4, true, 5},            // no line starts: the end
      {LineEnds::Cr, "ab\r\ncd", 3, false, 4},         // on the LF of a CR LF
      {LineEnds::Cr, "ab\rcd", 3, false, 3},           // after a lone CR
      {LineEnds::Cr, "ab\r", 3, false, std::nullopt},  // an LF may follow
      {LineEnds::Cr, "ab\r", 3, true, 3},
      {LineEnds::Cr, "ab\r\ncd", 4, false, 4},  // after a CR LF
      {LineEnds::Cr, "a\nb\rc", 2, false, 4},   // a lone LF is ordinary
      {LineEnds::Cr, "abc\r", 1, false, std::nullopt},
      {LineEnds::Cr, "abc\r", 1, true, 4},
      {LineEnds::Cr, "abc\r\nd", 1, false, 5},
  };
  for (const Case& c : cases) {
    const LineEndRule rule(c.ends);
    const auto start = BothForms(c.text).Answer([&](const auto& text, auto at, auto index) {
      const auto found = rule.NextLineStart(text, at(c.at), c.endOfText);
      return found ? std::optional(index(*found)) : std::nullopt;
    });
    EXPECT_EQ(start, c.start) << BothForms::Visible(c.text) << " from " << c.at;
  }
}

TEST(LineEndRule, FindsTheEndOfTheLastWholeLine) {
  struct Case {
    LineEnds ends;
    const char* text;
    bool endOfText;
    std::optional<std::size_t> after;
  };
  const Case cases[] = {
      {LineEnds::Lf, "ab\ncd", false, 3},
      {LineEnds::Lf, "ab\ncd\r", false, 3},
      {LineEnds::Lf, "abcd", true, std::nullopt},
      {LineEnds::Cr, "ab\rcd\r", false, 3},  // the last CR may begin a CR LF
      {LineEnds::Cr, "ab\rcd\r", true, 6},
      {LineEnds::Cr, "ab\rcd\r\n", false, 7},
      {LineEnds::Cr, "ab\ncd\n", true, std::nullopt},
      {LineEnds::Cr, "\r", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const LineEndRule rule(c.ends);
    const auto after = BothForms(c.text).Answer([&](const auto& text, auto, auto index) {
      const auto found = rule.AfterLastWholeLine(text, text.Begin(), c.endOfText);
      return found ? std::optional(index(*found)) : std::nullopt;
    });
    EXPECT_EQ(after, c.after) << BothForms::Visible(c.text);
  }
}

TEST(LineEndRule, FindsTheLineAroundAPosition) {
  struct Case {
    LineEnds ends;
    const char* text;
    std::size_t p;
    Indices line;  // begin, contentEnd, next
  };
  const Case cases[] = {
      {LineEnds::Lf, "ab\ncd\r\nef", 4, {3, 5, 7}},
      {LineEnds::Lf, "ab\ncd", 0, {0, 2, 3}},
      {LineEnds::Cr, "ab\r\ncd\ref", 5, {4, 6, 7}},
      {LineEnds::Cr, "ab\r\ncd", 3, {4, 4, 4}},  // the LF of a CR LF belongs to no line
      {LineEnds::Cr, "ab\r\ncd", 2, {0, 2, 4}},
      {LineEnds::Cr, "a\nb\rc", 2, {0, 3, 4}},
  };
  for (const Case& c : cases) {
    const LineEndRule rule(c.ends);
    const Indices line = BothForms(c.text).Answer([&](const auto& text, auto at, auto index) {
      const auto span = rule.LineAround(text, text.Begin(), at(c.p));
      return Indices{index(span.begin), index(span.contentEnd), index(span.next)};
    });
    EXPECT_EQ(line, c.line) << BothForms::Visible(c.text) << " around " << c.p;
  }
}

TEST(LineEndRule, WritesKeptLinesWithItsOwnTerminator) {
  EXPECT_EQ(LineEndRule(LineEnds::Lf).Terminator(), "\n");
  EXPECT_EQ(LineEndRule(LineEnds::Cr).Terminator(), "\r\n");
  EXPECT_TRUE(LineEndRule(LineEnds::Cr).EndsLine("a\r\n", "a\r\n" + 3));
  EXPECT_FALSE(LineEndRule(LineEnds::Cr).EndsLine("a\n", "a\n" + 2));
  EXPECT_TRUE(LineEndRule(LineEnds::Lf).EndsLine("a\n", "a\n" + 2));
}

}  // namespace
}  // namespace sievix::filter
