#pragma once
// Finding an operand in a block of many lines at once, byte by byte, optionally through an
// upper-casing table. A prefilter looks for two of the operand's rarer bytes at their distance,
// sixteen positions at a time, and only those candidates are compared in full.

#include <array>
#include <cstddef>
#include <string>

namespace sievix::filter {

class ByteSearcher {
 public:
  using ByteTable = std::array<unsigned char, 256>;

  // needle is already upper-cased when foldTable is given; without one, bytes compare exactly.
  ByteSearcher(std::string needle, const ByteTable* foldTable);

  // The first occurrence in [begin, end), or end when there is none.
  const char* Find(const char* begin, const char* end) const;

  // Whether the bytes [text, text + size) equal the needle (through the table, if any).
  bool Equals(const char* text, std::size_t size) const;

  std::size_t Size() const { return needle_.size(); }

 private:
  bool MatchesAt(const unsigned char* at) const;
  const char* FindScalar(const char* begin, const char* end) const;

  std::string needle_;
  const ByteTable* foldTable_;
  // The prefilter: two needle positions, each with the value a byte OR-ed with its mask must
  // have there. usable_ is false when no position can be prefiltered this way.
  bool usable_ = false;
  std::size_t first_ = 0;
  std::size_t second_ = 0;
  unsigned char firstValue_ = 0, firstMask_ = 0, secondValue_ = 0, secondMask_ = 0;
};

}  // namespace sievix::filter
