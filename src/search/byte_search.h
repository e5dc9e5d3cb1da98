#pragma once
// Finding an operand in a block of many lines at once, byte by byte, optionally through an
// upper-casing table. A prefilter looks for two of the operand's rarer bytes at their distance,
// a whole vector of positions at a time, and only those candidates are compared in full.

#include "search/block_scan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sievix::filter {

// A stretch of the input (its first block), and how often each byte value occurs in it.
struct InputSample {
  InputSample(const char* begin, const char* end);

  const char* begin;
  const char* end;
  std::array<std::uint32_t, 256> byteCounts;
};

class ByteSearcher {
 public:
  using ByteTable = std::array<unsigned char, 256>;

  // needle is already upper-cased when foldTable is given; without one, bytes compare exactly.
  // The prefilter takes the pair of needle bytes that stops least often in sample, or, without
  // one, the two bytes that a guess at ordinary text holds rarest.
  ByteSearcher(std::string needle, const ByteTable* foldTable, const InputSample* sample = nullptr);

  // The first occurrence in [begin, end), or end when there is none.
  const char* Find(const char* begin, const char* end) const;

  // Appends the start of every occurrence in [begin, end) that reporting wants (see block_scan.h)
  // to occurrences, in order.
  void FindAll(const char* begin, const char* end, std::vector<const char*>& occurrences,
               Reporting reporting = kEveryOccurrence) const;

  // CountLineEnds and FindAll over [begin, end), in one pass where the prefilter allows it;
  // CR LF pairs only if countPairs.
  LineEndCounts CountLineEndsAndFindAll(const char* begin, const char* end, char terminator,
                                        bool countPairs, std::vector<const char*>& occurrences,
                                        Reporting reporting = kEveryOccurrence) const;

  // Whether the bytes [text, text + size) equal the needle (through the table, if any).
  bool Equals(const char* text, std::size_t size) const;

  std::size_t Size() const { return needle_.size(); }

  // How often the prefilter stopped in the sample (or a guess without one): of two searches,
  // the one with the smaller figure stops less often.
  std::uint64_t Commonness() const { return commonness_; }

 private:
  std::string needle_;
  const ByteTable* foldTable_;
  Needle plan_;
  std::uint64_t commonness_ = UINT64_MAX;
};

}  // namespace sievix::filter
