#include "search/two_way_search.h"

#include <cstring>

namespace sievix::filter {

namespace {

// Where the greatest suffix of needle starts, by byte order or (reversed) by its opposite, and
// the period of that suffix.
struct Suffix {
  std::size_t start;
  std::size_t period;
};

Suffix GreatestSuffix(const unsigned char* needle, std::size_t size, bool reversed) {
  std::size_t best = 0;        // start of the greatest suffix so far
  std::size_t challenger = 1;  // start of the suffix compared with it
  std::size_t offset = 0;      // bytes of the two found equal so far, within one period
  std::size_t period = 1;
  while (challenger + offset < size) {
    const unsigned char a = needle[challenger + offset];
    const unsigned char b = needle[best + offset];
    if (a == b) {
      if (offset + 1 == period) {  // a whole period more repeats: move on by it
        challenger += period;
        offset = 0;
      } else {
        ++offset;
      }
    } else if ((a < b) != reversed) {  // the challenger is smaller: the suffix so far grows
      challenger += offset + 1;
      offset = 0;
      period = challenger - best;
    } else {  // the challenger is greater: it becomes the greatest suffix
      best = challenger;
      challenger = best + 1;
      offset = 0;
      period = 1;
    }
  }
  return {best, period};
}

}  // namespace

TwoWayPlan PlanTwoWay(const unsigned char* needle, std::size_t size, const unsigned char* table) {
  TwoWayPlan plan;
  if (table != nullptr) {
    plan.mapping = TwoWayMapping::AsciiUpperCase;
    for (int byte = 0; byte < 256; ++byte)
      if (table[byte] != two_way::AsciiUpperCase{}(static_cast<unsigned char>(byte)))
        plan.mapping = TwoWayMapping::Table;
  }
  if (size == 0)
    return plan;
  // The later of the two greatest suffixes is a critical split: no repetition spans it.
  const Suffix forward = GreatestSuffix(needle, size, false);
  const Suffix backward = GreatestSuffix(needle, size, true);
  const Suffix& split = forward.start > backward.start ? forward : backward;
  plan.split = split.start;
  // When the left part recurs one period of the right part on, the whole needle has that period.
  if (split.period <= size - plan.split &&
      std::memcmp(needle, needle + split.period, plan.split) == 0) {
    plan.periodic = true;
    plan.shift = split.period;
  } else {
    plan.shift = (plan.split > size - plan.split ? plan.split : size - plan.split) + 1;
  }
  return plan;
}

}  // namespace sievix::filter
