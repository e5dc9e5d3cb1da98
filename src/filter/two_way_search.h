#pragma once
// Two-Way string matching (Crochemore and Perrin): every occurrence of a needle in a text with
// at most about two comparisons per byte of the text, whatever the two hold, so that no input
// makes a search slower than linear. The needle is split where its two parts cannot both repeat
// in step: the right part is compared first, and a mismatch there moves the needle past every
// byte compared; after a whole match (or a mismatch in the left part) the needle moves by a
// length it cannot repeat within, remembering, for a needle made of one repeated piece, how
// much of it is known to match already.

#include <cstddef>

namespace sievix::filter {

// How a needle is searched, worked out once from the needle alone.
struct TwoWayPlan {
  std::size_t split = 0;  // the right part [split, size) is compared first, left to right
  std::size_t shift = 1;  // how far the needle moves after its right part matched
  bool periodic = false;  // the needle repeats every `shift` bytes
};

TwoWayPlan PlanTwoWay(const unsigned char* needle, std::size_t size);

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
    std::size_t i = split > known ? split : known;
    while (i < size && needle[i] == map(text[i]))
      ++i;
    if (i < size) {  // no occurrence starts before the byte that differed
      start += i - split + 1;
      known = 0;
      continue;
    }
    i = split;
    while (i > known && needle[i - 1] == map(text[i - 1]))
      --i;
    if (i <= known && found(text))
      return text;
    start += plan.shift;
    known = plan.periodic ? size - plan.shift : 0;
  }
  return nullptr;
}

// Calls found(start) for every occurrence of needle in [begin, end), in order, overlapping ones
// included, until it returns true; returns that start, or nullptr. With a table, each byte of
// the text is mapped through it before it is compared (the needle is mapped already).
template <typename Found>
const unsigned char* FindEveryTwoWay(const unsigned char* needle, std::size_t size,
                                     const TwoWayPlan& plan, const unsigned char* table,
                                     const unsigned char* begin, const unsigned char* end,
                                     Found found) {
  if (table == nullptr)
    return FindEveryTwoWayThrough(
        needle, size, plan, [](unsigned char byte) { return byte; }, begin, end, found);
  return FindEveryTwoWayThrough(
      needle, size, plan, [table](unsigned char byte) { return table[byte]; }, begin, end, found);
}

}  // namespace sievix::filter
