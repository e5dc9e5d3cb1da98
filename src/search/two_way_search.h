#pragma once
// Two-Way string matching (Crochemore and Perrin): every occurrence of a needle in a text with
// at most about two comparisons per byte of the text, whatever the two hold, so that no input
// makes a search slower than linear. The needle is split where its two parts cannot both repeat
// in step: the right part is compared first, and a mismatch there moves the needle past every
// byte compared; after a whole match (or a mismatch in the left part) the needle moves by a
// length it cannot repeat within, remembering, for a needle made of one repeated piece, how
// much of it is known to match already.

#include "platform/posix/ascii_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sievix::filter {

// How the text's bytes meet the needle's: as they are, through the table of a search that
// ignores case, or through such a table that only upper-cases the ASCII letters, which eight
// bytes at a time can do.
enum class TwoWayMapping { Exact, AsciiUpperCase, Table };

// How a needle is searched, worked out once from the needle (and the table) alone.
struct TwoWayPlan {
  std::size_t split = 0;  // the right part [split, size) is compared first, left to right
  std::size_t shift = 1;  // how far the needle moves after its right part matched
  bool periodic = false;  // the needle repeats every `shift` bytes
  TwoWayMapping mapping = TwoWayMapping::Exact;
};

// table: what each byte of the text is mapped through before it is compared, or nullptr.
TwoWayPlan PlanTwoWay(const unsigned char* needle, std::size_t size,
                      const unsigned char* table = nullptr);

namespace two_way {

inline std::uint64_t Load8(const unsigned char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// How many bytes lead a word before the first that differs, given their difference (not 0).
inline std::size_t SameBytesBefore(std::uint64_t difference) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(difference)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(difference)) / 8;
}

// The ASCII lower-case letters of a word upper-cased, the other bytes left alone.
inline std::uint64_t UpperCaseAscii(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  const std::uint64_t low7 = word & (0x7F * kOnes);
  const std::uint64_t fromA = low7 + (0x80 - 'a') * kOnes;      // top bit: at least 'a'
  const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;  // top bit: beyond 'z'
  const std::uint64_t lower = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word - (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// Compares the text's bytes, mapped, with the needle's.
struct Exact {
  unsigned char operator()(unsigned char byte) const { return byte; }
  static std::uint64_t Word(std::uint64_t word) { return word; }
  static constexpr bool kWords = true;
};
struct AsciiUpperCase {
  unsigned char operator()(unsigned char byte) const {
    return static_cast<unsigned char>(platform::AsciiUpper(static_cast<char>(byte)));
  }
  static std::uint64_t Word(std::uint64_t word) { return UpperCaseAscii(word); }
  static constexpr bool kWords = true;
};
struct Table {
  const unsigned char* table;
  unsigned char operator()(unsigned char byte) const { return table[byte]; }
  static std::uint64_t Word(std::uint64_t word) { return word; }  // not used
  static constexpr bool kWords = false;
};

// From i on, the first index below size where the needle and the mapped text differ, or size.
template <typename Map>
std::size_t FirstDifference(const unsigned char* needle, const unsigned char* text, std::size_t i,
                            std::size_t size, Map map) {
  if constexpr (Map::kWords) {
    for (; i + 8 <= size; i += 8) {
      const std::uint64_t difference = Map::Word(Load8(text + i)) ^ Load8(needle + i);
      if (difference != 0)
        return i + SameBytesBefore(difference);
    }
  }
  while (i < size && needle[i] == map(text[i]))
    ++i;
  return i;
}

}  // namespace two_way

// The search itself, with the text's bytes mapped by map; see FindEveryTwoWay.
template <typename Map, typename Found>
const unsigned char* FindEveryTwoWayThrough(const unsigned char* needle, std::size_t size,
                                            const TwoWayPlan& plan, Map map,
                                            const unsigned char* begin, const unsigned char* end,
                                            Found found) {
  const auto length = static_cast<std::size_t>(end - begin);
  if (size == 0 || length < size)
    return nullptr;
  const std::size_t split = plan.split;
  std::size_t known = 0;  // needle bytes known to match at the start at hand (periodic only)
  for (std::size_t start = 0; start <= length - size;) {
    const unsigned char* text = begin + start;
    std::size_t i =
        two_way::FirstDifference(needle, text, split > known ? split : known, size, map);
    if (i < size) {  // no occurrence starts before the byte that differed
      start += i - split + 1;
      known = 0;
      continue;
    }
    i = split;
    while (i > known && needle[i - 1] == map(text[i - 1]))
      --i;
    if (i <= known) {
      const unsigned char* resume = found(text);
      if (resume == nullptr)
        return text;
      if (const auto skip = static_cast<std::size_t>(resume - text); skip > plan.shift) {
        start += skip;
        known = 0;
        continue;
      }
    }
    start += plan.shift;
    known = plan.periodic ? size - plan.shift : 0;
  }
  return nullptr;
}

// Calls found(start) for every occurrence of needle in [begin, end), in order, overlapping ones
// included. found returns where the search goes on: start itself to go on as usual, a later
// position to pass over what lies before it, or nullptr to stop; FindEveryTwoWay returns the
// start it stopped at, or nullptr. With a table, each byte of
// the text is mapped through it before it is compared (the needle is mapped already); plan
// comes from PlanTwoWay with the same needle and table.
template <typename Found>
const unsigned char* FindEveryTwoWay(const unsigned char* needle, std::size_t size,
                                     const TwoWayPlan& plan, const unsigned char* table,
                                     const unsigned char* begin, const unsigned char* end,
                                     Found found) {
  switch (plan.mapping) {
    case TwoWayMapping::Exact:
      return FindEveryTwoWayThrough(needle, size, plan, two_way::Exact{}, begin, end, found);
    case TwoWayMapping::AsciiUpperCase:
      return FindEveryTwoWayThrough(needle, size, plan, two_way::AsciiUpperCase{}, begin, end,
                                    found);
    case TwoWayMapping::Table:
      break;
  }
  return FindEveryTwoWayThrough(needle, size, plan, two_way::Table{table}, begin, end, found);
}

}  // namespace sievix::filter
