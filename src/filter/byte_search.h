#pragma once
// Finding an operand in a block of many lines at once, byte by byte, optionally through an
// upper-casing table. A prefilter looks for two of the operand's rarer bytes at their distance,
// a whole vector of positions at a time, and only those candidates are compared in full.

#include "filter/block_scan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sievix::filter {

// How often each byte value occurs in a stretch of input.
using ByteCounts = std::array<std::uint32_t, 256>;

ByteCounts CountBytes(const char* begin, const char* end);

class ByteSearcher {
 public:
  using ByteTable = std::array<unsigned char, 256>;

  // needle is already upper-cased when foldTable is given; without one, bytes compare exactly.
  // The prefilter takes the needle's two rarest bytes by counts taken from the input, or by a
  // guess at ordinary text when there are none.
  ByteSearcher(std::string needle, const ByteTable* foldTable, const ByteCounts* counts = nullptr);

  // The first occurrence in [begin, end), or end when there is none.
  const char* Find(const char* begin, const char* end) const;

  // Whether the bytes [text, text + size) equal the needle (through the table, if any).
  bool Equals(const char* text, std::size_t size) const {
    return size == needle_.size() && MatchesAt(reinterpret_cast<const unsigned char*>(text));
  }

  std::size_t Size() const { return needle_.size(); }

  // How often the rarest byte the search looks for turned up in the counts it was given (or
  // the guess): of two searches, the one with the smaller figure stops less often.
  std::uint64_t Commonness() const { return commonness_; }

 private:
  bool MatchesAt(const unsigned char* at) const;

  std::string needle_;
  const ByteTable* foldTable_;
  Prefilter prefilter_;
  bool usable_ = false;  // false when no needle byte can be prefiltered this way
  std::uint64_t commonness_ = UINT64_MAX;
};

}  // namespace sievix::filter
