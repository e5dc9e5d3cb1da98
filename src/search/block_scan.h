#pragma once
// The scans that touch every byte of a block, in the widest vectors the processor has (see
// vector_level.h): counting line ends, and finding a needle. Each takes the vector level to
// scan at, by default the active one; a level the processor lacks is taken as the best it has.

#include "search/two_way_search.h"
#include "search/vector_level.h"

#include <cstddef>
#include <vector>

namespace sievix::filter {

// What one pass over a block tells about its line ends.
struct LineEndCounts {
  std::size_t terminators = 0;  // bytes equal to the terminator counted
  std::size_t crLfPairs = 0;    // CRs right before an LF
  bool nonAscii = false;        // a byte of 128 or more
};

LineEndCounts CountLineEnds(const char* begin, const char* end, char terminator,
                            VectorLevel level = ActiveVectorLevel());

// The two bytes of a needle that a search looks for first: a start p is a candidate when
// (p[firstOffset] | firstMask) == firstValue and (p[secondOffset] | secondMask) == secondValue.
// A mask of 0x20 lets a letter match in either case.
struct Prefilter {
  std::size_t firstOffset = 0;
  std::size_t secondOffset = 0;
  unsigned char firstValue = 0;
  unsigned char firstMask = 0;
  unsigned char secondValue = 0;
  unsigned char secondMask = 0;
};

// The first candidate start in [begin, limit), or limit. The bytes read lie before
// limit + the larger offset, so limit is at most end - needle size + 1.
const char* FindCandidate(const Prefilter& prefilter, const char* begin, const char* limit,
                          VectorLevel level = ActiveVectorLevel());

// The candidate starts in [begin, limit), counting no further than stopAt.
std::size_t CountCandidates(const Prefilter& prefilter, const char* begin, const char* limit,
                            std::size_t stopAt, VectorLevel level = ActiveVectorLevel());

// A needle and how to find it: its bytes are compared exactly, or through foldTable (each
// byte of the text mapped before it is compared) when there is one. The prefilter's
// candidates are compared in full one by one while that stays cheap; where nearly every
// position is a candidate of a long needle, the rest of the search goes the Two-Way, so that
// every search takes time linear in the text.
struct Needle {
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;  // at least 1
  const unsigned char* foldTable = nullptr;
  Prefilter prefilter;
  bool prefiltered = true;  // false where no byte of the needle can be tested so: Two-Way alone
  TwoWayPlan twoWay;        // PlanTwoWay(bytes, size, foldTable)
};

// The first occurrence of the needle in [begin, end), or end.
const char* FindOccurrence(const Needle& needle, const char* begin, const char* end,
                           VectorLevel level = ActiveVectorLevel());

// Which occurrences a search reports: every one, overlapping ones included, or only the first
// of each line, lines ending at the terminator. In a block of lines that the needle cannot span
// (it holds no terminator) the first tells all that the others in its line would: the line holds
// the needle, or they all run past its content as the first does (into the CR of a CR LF), and
// the line equals the needle only if the first begins it. So a line costs one however many it
// holds. (One that begins at the LF of a CR LF, where lines end at CR, lies in no line: the
// first of the next line is still reported.)
struct Reporting {
  bool firstOfLine = false;
  char terminator = '\n';
};

inline constexpr Reporting kEveryOccurrence{};

constexpr Reporting FirstOfEachLine(char terminator) {
  return {true, terminator};
}

// Appends the start of every occurrence of the needle in [begin, end) that reporting wants to
// occurrences, in order.
void FindEveryOccurrence(const Needle& needle, const char* begin, const char* end,
                         std::vector<const char*>& occurrences,
                         Reporting reporting = kEveryOccurrence,
                         VectorLevel level = ActiveVectorLevel());

// CountLineEnds and FindEveryOccurrence in one pass over [begin, end). CR LF pairs are counted
// only if countPairs (they cost the pass a sixth of its time), else left at 0.
LineEndCounts CountLineEndsAndFind(const Needle& needle, const char* begin, const char* end,
                                   char terminator, bool countPairs,
                                   std::vector<const char*>& occurrences,
                                   Reporting reporting = kEveryOccurrence,
                                   VectorLevel level = ActiveVectorLevel());

}  // namespace sievix::filter
