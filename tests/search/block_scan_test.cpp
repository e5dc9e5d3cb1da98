// The vector scans against the obvious byte-by-byte answer, at every vector level the processor
// has, on buffers of exactly the text's size (so that a read past the end is caught by the
// sanitizers) that put the bytes of interest at every position of every length up to three of
// the widest vectors and one byte: a match across two vectors, at the last byte, a line end in
// the first and the last lane. ctest also runs them with the active level capped.

#include "search/block_scan.h"

#include "search/two_way_search.h"
#include "search/vector_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sievix::filter {
namespace {

constexpr std::size_t kLongest = 3 * 64 + 1;

// Every level up to the active one: all the processor has, unless SIEVIX_VECTOR_LEVEL caps it.
std::vector<VectorLevel> Levels() {
  std::vector<VectorLevel> levels;
  for (VectorLevel level :
       {VectorLevel::Portable, VectorLevel::Sse2, VectorLevel::Avx2, VectorLevel::Avx512})
    if (level <= ActiveVectorLevel())
      levels.push_back(level);
  return levels;
}

// Sizes up to three of the widest vectors and one byte: every small one, and those around every
// multiple of 16 (each vector width is one).
std::vector<std::size_t> EdgeSizes() {
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= kLongest; ++size)
    if (size < 20 || size % 16 < 2 || size % 16 == 15)
      sizes.push_back(size);
  return sizes;
}

// Positions in a text of size bytes where something at them meets the edge of a vector of any
// width (all are multiples of 16): the first bytes, the last ones, and those around every
// sixteenth byte.
std::vector<std::size_t> EdgePositions(std::size_t size) {
  std::vector<std::size_t> positions;
  for (std::size_t position = 0; position <= size; ++position) {
    const std::size_t inVector = position % 16;
    if (position < 3 || size - position < 6 || inVector < 2 || inVector > 13)
      positions.push_back(position);
  }
  return positions;
}

// The text in a buffer that ends where it does, beginning misalignment bytes into a line of the
// processor's cache.
class ExactBuffer {
 public:
  explicit ExactBuffer(const std::string& text, std::size_t misalignment = 0)
      : size_(text.size()),
        misalignment_(misalignment),
        bytes_(static_cast<char*>(::operator new (misalignment + std::max<std::size_t>(size_, 1),
                                                  std::align_val_t{kCacheLine}))) {
    text.copy(bytes_.get() + misalignment_, text.size());
  }
  const char* Begin() const { return bytes_.get() + misalignment_; }
  const char* End() const { return Begin() + size_; }
  std::size_t Offset(const char* at) const { return static_cast<std::size_t>(at - Begin()); }

 private:
  static constexpr std::size_t kCacheLine = 64;
  struct Free {
    void operator()(char* bytes) const { ::operator delete (bytes, std::align_val_t{kCacheLine}); }
  };
  std::size_t size_;
  std::size_t misalignment_;
  std::unique_ptr<char, Free> bytes_;
};

std::string Where(VectorLevel level, std::size_t size, std::size_t position) {
  return std::string(VectorLevelName(level)) + ", " + std::to_string(size) + " bytes, at " +
         std::to_string(position);
}

LineEndCounts CountOneByOne(const std::string& text, char terminator) {
  LineEndCounts counts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    counts.terminators += text[i] == terminator ? 1 : 0;
    counts.crLfPairs += text[i] == '\n' && i > 0 && text[i - 1] == '\r' ? 1 : 0;
    counts.nonAscii = counts.nonAscii || static_cast<unsigned char>(text[i]) >= 0x80;
  }
  return counts;
}

void ExpectSameCounts(const LineEndCounts& counts, const LineEndCounts& expected,
                      const std::string& where) {
  EXPECT_EQ(counts.terminators, expected.terminators) << where;
  EXPECT_EQ(counts.crLfPairs, expected.crLfPairs) << where;
  EXPECT_EQ(counts.nonAscii, expected.nonAscii) << where;
}

std::string RandomText(std::mt19937& random, std::size_t size) {
  // Mostly the bytes that matter here, so that they meet at every position.
  const std::string bytes = "\r\n\r\naAbB\x80 x";
  std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
  std::string text(size, ' ');
  for (char& c : text)
    c = bytes[pick(random)];
  return text;
}

// Plain text of size bytes with a CR LF at position (the CR alone at the last byte), and a
// byte outside ASCII as far from it as the text allows.
std::string LineEndAt(std::size_t size, std::size_t position) {
  std::string text(size, 'x');
  if (position < size)
    text[position] = '\r';
  if (position + 1 < size)
    text[position + 1] = '\n';
  if (position < size && size - 1 - position != position && size - 1 - position != position + 1)
    text[size - 1 - position] = '\xE9';
  return text;
}

TEST(BlockScan, CountsLineEndsAtEveryEdge) {
  for (VectorLevel level : Levels()) {
    for (std::size_t size = 0; size <= kLongest; ++size) {
      for (std::size_t position = 0; position <= size; ++position) {
        const std::string text = LineEndAt(size, position);
        const ExactBuffer buffer(text);
        for (char terminator : {'\r', '\n'})
          ExpectSameCounts(CountLineEnds(buffer.Begin(), buffer.End(), terminator, level),
                           CountOneByOne(text, terminator), Where(level, size, position));
      }
    }
  }
}

TEST(BlockScan, CountsLineEndsAsOneByOne) {
  std::mt19937 random(7);
  for (std::size_t size = 0; size < 300; ++size) {
    for (std::size_t offset : {0, 1, 31}) {
      for (char terminator : {'\r', '\n'}) {
        const std::string text = RandomText(random, size + offset);
        const LineEndCounts counts =
            CountLineEnds(text.data() + offset, text.data() + text.size(), terminator);
        ExpectSameCounts(counts, CountOneByOne(text.substr(offset), terminator),
                         std::to_string(size));
      }
    }
  }
}

// 'a' or 'A' at offset 0 and 'b' exactly at offset 2.
const Prefilter kAThenB{0, 2, 'a', 0x20, 'b', 0};

bool IsAThenB(const char* at) {
  return (*at | 0x20) == 'a' && at[2] == 'b';
}

TEST(BlockScan, FindsAndCountsCandidatesAtEveryEdge) {
  for (VectorLevel level : Levels()) {
    for (std::size_t size = 0; size <= kLongest; ++size) {
      for (std::size_t position = 0; position <= size; ++position) {
        // A candidate at position, and a near one (its second byte missing) just before it.
        std::string text(size, 'x');
        if (position + 2 < size) {
          text[position] = 'A';
          text[position + 2] = 'b';
        }
        if (position >= 2)
          text[position - 2] = 'a';
        const ExactBuffer buffer(text);
        const char* limit = buffer.Begin() + (size >= 2 ? size - 2 : 0);
        const char* first = limit;
        std::size_t count = 0;
        for (const char* at = buffer.Begin(); at < limit; ++at) {
          if (IsAThenB(at)) {
            first = first == limit ? at : first;
            ++count;
          }
        }
        const std::string where = Where(level, size, position);
        EXPECT_EQ(FindCandidate(kAThenB, buffer.Begin(), limit, level), first) << where;
        EXPECT_EQ(CountCandidates(kAThenB, buffer.Begin(), limit, SIZE_MAX, level), count) << where;
        EXPECT_EQ(CountCandidates(kAThenB, buffer.Begin(), limit, 0, level), 0U) << where;
      }
    }
  }
}

TEST(BlockScan, FindsTheFirstCandidate) {
  std::mt19937 random(11);
  for (std::size_t size = 0; size < 300; ++size) {
    const std::string text = RandomText(random, size);
    const char* limit = text.data() + (size >= 2 ? size - 2 : 0);
    const char* expected = limit;
    for (const char* at = text.data(); at < limit; ++at) {
      if (IsAThenB(at)) {
        expected = at;
        break;
      }
    }
    EXPECT_EQ(FindCandidate(kAThenB, text.data(), limit), expected)
        << size << " at " << VectorLevelName(ActiveVectorLevel());
  }
}

// Counting may stop once it has reached stopAt (the choice of the rare byte pair only needs to
// know that a pair is no better than the best so far), but never short of it.
TEST(BlockScan, CountsCandidatesAtLeastAsFarAsAsked) {
  const std::string text(1000, 'a');
  const Prefilter anyA{0, 1, 'a', 0x20, 'a', 0x20};
  for (VectorLevel level : Levels()) {
    for (std::size_t stopAt :
         {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{500}}) {
      const std::size_t count =
          CountCandidates(anyA, text.data(), text.data() + 999, stopAt, level);
      EXPECT_GE(count, stopAt) << VectorLevelName(level);
      EXPECT_LE(count, 999U) << VectorLevelName(level);
    }
    EXPECT_EQ(CountCandidates(anyA, text.data(), text.data() + 999, SIZE_MAX, level), 999U);
  }
}

std::array<unsigned char, 256> UpperCaseTable() {
  std::array<unsigned char, 256> upper{};
  for (int byte = 0; byte < 256; ++byte)
    upper[byte] = static_cast<unsigned char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
  return upper;
}

struct NeedleCase {
  std::string needle;  // upper-cased when searched through the table
  Prefilter prefilter;
};

// The occurrences of needle in text, one start after another.
std::vector<std::size_t> OccurrencesOneByOne(const std::string& text, const std::string& needle,
                                             const unsigned char* table) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < needle.size() && same; ++i) {
      const auto byte = static_cast<unsigned char>(text[at + i]);
      same = (table != nullptr ? table[byte] : byte) == static_cast<unsigned char>(needle[i]);
    }
    if (same)
      starts.push_back(at);
  }
  return starts;
}

Needle NeedleOf(const std::string& bytes, const unsigned char* table, const Prefilter& prefilter) {
  Needle needle;
  needle.bytes = reinterpret_cast<const unsigned char*>(bytes.data());
  needle.size = bytes.size();
  needle.foldTable = table;
  needle.prefilter = prefilter;
  needle.twoWay = PlanTwoWay(needle.bytes, needle.size, table);
  return needle;
}

// Of the occurrences, the first of each line, lines ending at terminator; where lines end at CR,
// one that begins at the LF of a CR LF stops none.
std::vector<std::size_t> FirstOfEachLineOneByOne(const std::string& text,
                                                 const std::vector<std::size_t>& occurrences,
                                                 char terminator) {
  std::vector<std::size_t> kept;
  std::size_t from = 0;
  for (std::size_t at : occurrences) {
    if (at < from)
      continue;
    kept.push_back(at);
    const std::size_t lineEnd = text.find(terminator, at);
    if (text[at] == '\n' && at > 0 && text[at - 1] == '\r')
      from = at + 1;
    else
      from = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
  }
  return kept;
}

// Every search of a needle in text, at one level, against the one-by-one answer; the text
// begins misalignment bytes into a cache line.
void ExpectEverySearchAgrees(const std::string& text, const Needle& needle,
                             const std::string& where, VectorLevel level,
                             std::size_t misalignment = 0) {
  const std::string bytes(reinterpret_cast<const char*>(needle.bytes), needle.size);
  const std::vector<std::size_t> expected = OccurrencesOneByOne(text, bytes, needle.foldTable);
  const ExactBuffer buffer(text, misalignment);

  const char* first = FindOccurrence(needle, buffer.Begin(), buffer.End(), level);
  EXPECT_EQ(buffer.Offset(first), expected.empty() ? text.size() : expected.front()) << where;

  const auto offsets = [&buffer](const std::vector<const char*>& found) {
    std::vector<std::size_t> at;
    for (const char* p : found)
      at.push_back(buffer.Offset(p));
    return at;
  };
  std::vector<const char*> every;
  FindEveryOccurrence(needle, buffer.Begin(), buffer.End(), every, kEveryOccurrence, level);
  EXPECT_EQ(offsets(every), expected) << where;

  for (char terminator : {'\r', '\n'}) {
    // The first of each line only where the needle cannot span lines.
    std::vector<Reporting> reportings = {kEveryOccurrence};
    if (bytes.find(terminator) == std::string::npos)
      reportings.push_back(FirstOfEachLine(terminator));
    for (Reporting reporting : reportings) {
      const std::vector<std::size_t> reported =
          reporting.firstOfLine ? FirstOfEachLineOneByOne(text, expected, terminator) : expected;
      const std::string how = where + (reporting.firstOfLine ? ", the first of each line" : "") +
                              ", lines end at " + (terminator == '\r' ? "CR" : "LF");
      std::vector<const char*> found;
      FindEveryOccurrence(needle, buffer.Begin(), buffer.End(), found, reporting, level);
      EXPECT_EQ(offsets(found), reported) << how;
      for (bool countPairs : {false, true}) {
        found.clear();
        const LineEndCounts counts = CountLineEndsAndFind(
            needle, buffer.Begin(), buffer.End(), terminator, countPairs, found, reporting, level);
        LineEndCounts expectedCounts = CountOneByOne(text, terminator);
        if (!countPairs)
          expectedCounts.crLfPairs = 0;
        ExpectSameCounts(counts, expectedCounts, how);
        EXPECT_EQ(offsets(found), reported) << how;
      }
    }
  }
}

TEST(BlockScan, FindsOccurrencesAtEveryEdge) {
  const std::array<unsigned char, 256> upper = UpperCaseTable();
  // A needle whose two tested bytes lie apart, either first, and a one-byte needle.
  const NeedleCase cases[] = {{"AB\rA", Prefilter{1, 3, 'b', 0x20, 'a', 0x20}},
                              {"AB\rA", Prefilter{3, 1, 'a', 0x20, 'b', 0x20}},
                              {"Q", Prefilter{0, 0, 'q', 0x20, 'q', 0x20}}};
  for (VectorLevel level : Levels()) {
    for (const NeedleCase& c : cases) {
      for (const unsigned char* table :
           {static_cast<const unsigned char*>(nullptr), upper.data()}) {
        const Needle needle = NeedleOf(c.needle, table, c.prefilter);
        for (std::size_t size : EdgeSizes()) {
          for (std::size_t position : EdgePositions(size)) {
            // The needle at position, as much of it as fits (in lower case where the table
            // allows), a CR LF just before it, and a near miss after it.
            std::string text = LineEndAt(size, position >= 2 ? position - 2 : size);
            for (std::size_t i = 0; i < c.needle.size() && position + i < size; ++i)
              text[position + i] =
                  table != nullptr ? static_cast<char>(std::tolower(c.needle[i])) : c.needle[i];
            const std::size_t after = position + c.needle.size() + 1;
            if (c.needle.size() > 1 && after + c.needle.size() <= size)
              text.replace(after, c.needle.size() - 1, c.needle, 0, c.needle.size() - 1);
            ExpectEverySearchAgrees(text, needle,
                                    Where(level, size, position) + ", needle " +
                                        std::to_string(c.needle.size()) +
                                        (table != nullptr ? ", folded" : ""),
                                    level);
          }
        }
      }
    }
  }
}

// A long text is taken byte by byte up to the first cache line inside it, then by the vector
// loops. Such a text beginning anywhere in a line, with a line end, a byte outside ASCII, the
// needle and a near miss of it before, across and after that first line's edge.
TEST(BlockScan, TakesALongTextFromAnyPlaceInACacheLine) {
  const std::array<unsigned char, 256> upper = UpperCaseTable();
  constexpr std::size_t kSize = 4096 + 200;
  const std::string needle = "AB\rA";
  for (VectorLevel level : Levels()) {
    for (const auto& [table, prefilter] :
         {std::pair{static_cast<const unsigned char*>(nullptr),
                    Prefilter{1, 3, 'b', 0x20, 'a', 0x20}},
          std::pair{static_cast<const unsigned char*>(upper.data()),
                    Prefilter{3, 1, 'a', 0x20, 'b', 0x20}}}) {
      const Needle plan = NeedleOf(needle, table, prefilter);
      for (std::size_t misalignment : {0, 1, 15, 16, 33, 62, 63}) {
        const std::size_t firstLine = (64 - misalignment) % 64;
        // Around the first line's edge and the next, so that the needle's start, its tested
        // bytes and the line end each fall on either side.
        std::vector<std::size_t> positions = {0, 1, 2, kSize - 9};
        for (std::size_t near = std::max<std::size_t>(firstLine, 6) - 6; near < firstLine + 3;
             ++near)
          positions.push_back(near);
        for (std::size_t near = firstLine + 60; near < firstLine + 67; ++near)
          positions.push_back(near);
        for (std::size_t position : positions) {
          // A CR LF at position, the needle (in lower case where the table allows) after it and
          // a near miss after that.
          std::string text = LineEndAt(kSize, position);
          for (std::size_t i = 0; i < needle.size(); ++i)
            text[position + 2 + i] =
                table != nullptr ? static_cast<char>(std::tolower(needle[i])) : needle[i];
          text.replace(position + 2 + needle.size() + 1, needle.size() - 1, needle, 0,
                       needle.size() - 1);
          const std::string where = Where(level, kSize, position) + ", " +
                                    std::to_string(misalignment) + " into a cache line" +
                                    (table != nullptr ? ", folded" : "");
          const ExactBuffer buffer(text, misalignment);
          for (char terminator : {'\r', '\n'})
            ExpectSameCounts(CountLineEnds(buffer.Begin(), buffer.End(), terminator, level),
                             CountOneByOne(text, terminator), where);
          ExpectEverySearchAgrees(text, plan, where, level, misalignment);
        }
      }
    }
  }
}

TEST(BlockScan, FindsOccurrencesInRandomText) {
  std::mt19937 random(13);
  const std::array<unsigned char, 256> upper = UpperCaseTable();
  const std::string needle = "AB\rA";
  for (VectorLevel level : Levels()) {
    for (const unsigned char* table : {static_cast<const unsigned char*>(nullptr), upper.data()}) {
      const Needle plan = NeedleOf(needle, table, Prefilter{1, 3, 'b', 0x20, 'a', 0x20});
      for (std::size_t size = 0; size < 300; ++size)
        ExpectEverySearchAgrees(RandomText(random, size), plan, std::to_string(size), level);
    }
  }
}

// Where lines end at CR, an occurrence that starts at the LF of a CR LF lies in no line, so the
// one after it, in the line, must still be reported.
TEST(BlockScan, ReportsTheOccurrenceAfterOneAtTheLfOfACrLf) {
  const std::string twoLfs = "\n\n";
  const Needle needle = NeedleOf(twoLfs, nullptr, Prefilter{0, 1, '\n', 0, '\n', 0});
  const std::string text = "x\r\n\n\n\r";
  for (VectorLevel level : Levels()) {
    std::vector<const char*> found;
    FindEveryOccurrence(needle, text.data(), text.data() + text.size(), found,
                        FirstOfEachLine('\r'), level);
    EXPECT_EQ(found, (std::vector<const char*>{text.data() + 2, text.data() + 3}))
        << VectorLevelName(level);
    ExpectEverySearchAgrees(text, needle, VectorLevelName(level), level);
  }
}

// Long lines that hold the needle at nearly every position: the first of each line is reported
// and the line ends up to the next line are counted, at any place of the long stretch after it
// that a search passes over.
TEST(BlockScan, PassesOverTheRestOfALongLineThatHoldsTheNeedle) {
  const std::array<unsigned char, 256> upper = UpperCaseTable();

  // Each line followed at once by the next, by an empty one, or by other bytes.
  const std::pair<std::size_t, const char*> lines[] = {
      {5000, "\r\n"}, {9001, "\n"}, {70000, "\r\r\n"}, {3, "\nx\xE9"}, {4097, "\r"}, {6000, ""}};
  std::string text;
  for (const auto& [run, after] : lines)
    text += std::string(run, 'q') + after;
  for (VectorLevel level : Levels()) {
    for (const unsigned char* table : {static_cast<const unsigned char*>(nullptr), upper.data()}) {
      const std::string needle = table != nullptr ? "QQ" : "qq";
      for (const Prefilter& twoQs :
           {Prefilter{0, 1, 'q', 0x20, 'q', 0x20}, Prefilter{1, 0, 'q', 0x20, 'q', 0x20}})
        ExpectEverySearchAgrees(text, NeedleOf(needle, table, twoQs), VectorLevelName(level), level,
                                7);
    }
  }
}

// Texts where nearly every position is a candidate of a long needle, so that comparing
// candidates one by one stops paying and the Two-Way takes over part way: the occurrences
// found must be the same, overlapping ones included.
TEST(BlockScan, FindsOccurrencesWhereEveryPositionIsACandidate) {
  const std::array<unsigned char, 256> upper = UpperCaseTable();
  for (VectorLevel level : Levels()) {
    for (const unsigned char* table : {static_cast<const unsigned char*>(nullptr), upper.data()}) {
      for (std::size_t needleSize : {20, 63, 64, 65, 200}) {
        const std::string needle(needleSize, table != nullptr ? 'A' : 'a');
        // Runs of 'a' just shorter and just longer than the needle, between line ends of one
        // byte or two: a line that holds exactly the needle is searched however it ends.
        for (const std::string lineEnd : {"\r\n", "\n"}) {
          std::string text;
          for (std::size_t run : {needleSize - 1, needleSize, needleSize + 1, 3 * needleSize}) {
            text += std::string(run, 'a');
            text += lineEnd;
          }
          for (int repeat = 0; repeat < 3; ++repeat)
            text += text;
          // Its first two bytes tested, or its last first: the line ends are then counted far
          // after the starts tested.
          for (const Prefilter& bothA : {Prefilter{0, 1, 'a', 0x20, 'a', 0x20},
                                         Prefilter{needleSize - 1, 0, 'a', 0x20, 'a', 0x20}}) {
            ExpectEverySearchAgrees(text, NeedleOf(needle, table, bothA),
                                    std::string(VectorLevelName(level)) + ", needle " +
                                        std::to_string(needleSize) + ", tested first at " +
                                        std::to_string(bothA.firstOffset) + ", line end " +
                                        (lineEnd.size() == 2 ? "CR LF" : "LF"),
                                    level);
          }
        }
      }
    }
  }
}

// The Two-Way search alone against the one-by-one answer, on texts and needles over two
// letters in either case, where repetitions and near repetitions of every kind turn up: the
// bytes compared as they are, upper-cased (eight at a time), and through any other table.
TEST(TwoWaySearch, FindsEveryOccurrenceOverTwoLetters) {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> letter(0, 3);
  const auto word = [&](std::size_t size) {
    std::string text(size, 'a');
    for (char& c : text)
      c = "abAB"[letter(random)];
    return text;
  };
  const std::array<unsigned char, 256> upper = UpperCaseTable();
  std::array<unsigned char, 256> other = upper;
  other['B'] = other['b'] = 'A';  // not plain upper-casing: every byte one by one
  for (int round = 0; round < 20000; ++round) {
    const std::string text = word(static_cast<std::size_t>(round % 70));
    std::string needle = round % 3 == 0 ? std::string(1 + round % 20, 'a') + "b"
                                        : word(1 + static_cast<std::size_t>(round % 12));
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    for (const unsigned char* table :
         {static_cast<const unsigned char*>(nullptr), upper.data(), std::as_const(other).data()}) {
      if (table != nullptr)
        for (char& c : needle)
          c = static_cast<char>(table[static_cast<unsigned char>(c)]);
      const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
      std::vector<std::size_t> found;
      FindEveryTwoWay(n, needle.size(), PlanTwoWay(n, needle.size(), table), table, t,
                      t + text.size(), [&](const unsigned char* start) {
                        found.push_back(static_cast<std::size_t>(start - t));
                        return start;
                      });
      ASSERT_EQ(found, OccurrencesOneByOne(text, needle, table))
          << "needle " << needle << " in " << text << (table == nullptr ? "" : ", mapped");
    }
  }
}

// Upper-casing eight bytes at a time agrees with upper-casing one by one, for every byte.
TEST(TwoWaySearch, UpperCasesEightBytesAtATimeAsOneByOne) {
  const std::array<unsigned char, 256> upper = UpperCaseTable();
  for (int byte = 0; byte < 256; ++byte) {
    for (int other : {0, int{'a'}, int{'z'}, 0x7F, 0x80, 0xE1, 0xFF}) {
      const unsigned char bytes[8] = {
          static_cast<unsigned char>(other), static_cast<unsigned char>(byte),
          static_cast<unsigned char>(other), static_cast<unsigned char>(byte),
          static_cast<unsigned char>(byte),  static_cast<unsigned char>(other),
          static_cast<unsigned char>(other), static_cast<unsigned char>(byte)};
      unsigned char expected[8];
      for (int i = 0; i < 8; ++i)
        expected[i] = upper[bytes[i]];
      const std::uint64_t word = two_way::UpperCaseAscii(two_way::Load8(bytes));
      EXPECT_EQ(word, two_way::Load8(expected)) << byte << " beside " << other;
    }
  }
}

}  // namespace
}  // namespace sievix::filter
