// The vector scans against the obvious byte-by-byte answer, at every length and alignment that
// puts bytes of interest at the edges of a vector. scripts/test runs them at every vector level.

#include "filter/block_scan.h"

#include "filter/vector_level.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace sievix::filter {
namespace {

// Reference answer the scans are checked against. A CR LF pair is counted at its LF and only when
// the CR lies inside the given text, so a CR just before the scanned start never counts. nonAscii
// turns true once any byte is 0x80 or above.
LineEndCounts CountOneByOne(const std::string& text, char terminator) {
  LineEndCounts counts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    counts.terminators += text[i] == terminator ? 1 : 0;
    counts.crLfPairs += text[i] == '\n' && i > 0 && text[i - 1] == '\r' ? 1 : 0;
    counts.nonAscii = counts.nonAscii || static_cast<unsigned char>(text[i]) >= 0x80;
  }
  return counts;
}

// CR and LF each appear twice among the 11 bytes, so each is picked with a chance of 2 in 11. The
// 0x80 byte sets nonAscii, and the mixed-case letters feed the case-folding prefilters.
std::string RandomText(std::mt19937& random, std::size_t size) {
  // Mostly the bytes that matter here, so that they meet at every position.
  const std::string bytes = "\r\n\r\naAbB\x80 x";
  std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
  std::string text(size, ' ');
  for (char& c : text)
    c = bytes[pick(random)];
  return text;
}

// The fixed seed makes every run see the same texts. The text is made offset bytes longer and then
// scanned from offset, so the scan always covers exactly size bytes, starting at a shifted
// alignment.
TEST(BlockScan, CountsLineEndsAsOneByOne) {
  std::mt19937 random(7);
  for (std::size_t size = 0; size < 300; ++size) {
    // An offset of 1 misaligns the start by one byte, and 31 leaves only one byte before a 32-byte
    // boundary.
    for (std::size_t offset : {0, 1, 31}) {
      for (char terminator : {'\r', '\n'}) {
        const std::string text = RandomText(random, size + offset);
        const LineEndCounts counts =
            CountLineEnds(text.data() + offset, text.data() + text.size(), terminator);
        const LineEndCounts expected = CountOneByOne(text.substr(offset), terminator);
        EXPECT_EQ(counts.terminators, expected.terminators) << size;
        EXPECT_EQ(counts.crLfPairs, expected.crLfPairs) << size;
        EXPECT_EQ(counts.nonAscii, expected.nonAscii) << size;
      }
    }
  }
}

TEST(BlockScan, FindsTheFirstCandidate) {
  std::mt19937 random(11);
  // 'a' or 'A' at offset 0 and 'b' exactly at offset 2.
  const Prefilter prefilter{0, 2, 'a', 0x20, 'b', 0};
  for (std::size_t size = 0; size < 300; ++size) {
    const std::string text = RandomText(random, size);
    // The scan stops 2 bytes short of the end, so at[2] never reads past the text. For size 5 the
    // limit is offset 3, so starts 0, 1 and 2 are tried. Below size 2 nothing is scanned. The
    // limit itself is the answer when no candidate is found.
    const char* limit = text.data() + (size >= 2 ? size - 2 : 0);
    const char* expected = limit;
    for (const char* at = text.data(); at < limit; ++at) {
      if ((*at | 0x20) == 'a' && at[2] == 'b') {
        expected = at;
        break;
      }
    }
    EXPECT_EQ(FindCandidate(prefilter, text.data(), limit), expected)
        << size << " at " << VectorLevelName(ActiveVectorLevel());
  }
}

// The table maps a-z to A-Z, so with it the needle matches either case. With the null table,
// matching is exact. The prefilter looks at needle offsets 1 and 3, which hold B and A, and ORs
// 0x20 into both bytes.
TEST(BlockScan, FindsTheFirstWholeOccurrence) {
  std::mt19937 random(13);
  std::array<unsigned char, 256> upper{};
  for (int byte = 0; byte < 256; ++byte)
    upper[byte] = static_cast<unsigned char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
  const std::string needle = "AB\rA";
  const std::array<const unsigned char*, 2> tables = {nullptr, upper.data()};
  for (const unsigned char* table : tables) {
    const Needle plan{reinterpret_cast<const unsigned char*>(needle.data()), needle.size(), table,
                      Prefilter{1, 3, 'b', 0x20, 'a', 0x20}};
    for (std::size_t size = 0; size < 300; ++size) {
      const std::string text = RandomText(random, size);
      const char* expected = text.data() + size;
      // The bound is written as at + needle.size() <= size so that texts shorter than the needle
      // run no iteration, rather than underflowing size - 4. When no occurrence is found, the
      // expected answer is the end of the text.
      for (std::size_t at = 0; at + needle.size() <= size; ++at) {
        bool same = true;
        for (std::size_t i = 0; i < needle.size(); ++i) {
          const auto byte = static_cast<unsigned char>(text[at + i]);
          same = same &&
                 (table != nullptr ? table[byte] : byte) == static_cast<unsigned char>(needle[i]);
        }
        if (same) {
          expected = text.data() + at;
          break;
        }
      }
      EXPECT_EQ(FindOccurrence(plan, text.data(), text.data() + size), expected) << size;
    }
  }
}

}  // namespace
}  // namespace sievix::filter
