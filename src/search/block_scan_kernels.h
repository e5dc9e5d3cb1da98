// The vector loops of block_scan.cpp, each written once. block_scan.cpp includes this file once
// per instruction set, inside a namespace that defines
//   Vector         the width and the few operations the loops need, for that set;
//   SIEVIX_KERNEL  the attribute that compiles a function for that set.
// No include guard: every inclusion makes one more set of the loops.

// Counts the line ends of [at, end) a vector at a time and returns where it stopped; the caller
// counts the rest byte by byte. Each step looks one byte past its vector for the LF of a CR LF,
// so the loop stops a byte early.
SIEVIX_KERNEL inline const Byte* CountLineEndsLoop(const Byte* at, const Byte* end, Byte terminator,
                                                   LineEndCounts& counts) {
  const Vector::Lanes wanted = Vector::Splat(terminator);
  const Vector::Lanes cr = Vector::Splat('\r');
  const Vector::Lanes lf = Vector::Splat('\n');
  Vector::Lanes high = Vector::Splat(0);
  std::size_t terminators = 0, pairs = 0;
  for (; static_cast<std::size_t>(end - at) > Vector::kWidth; at += Vector::kWidth) {
    PrefetchAhead(at, end);
    const Vector::Lanes bytes = Vector::Load(at);
    const Vector::Lanes next = Vector::Load(at + 1);
    high = Vector::Or(high, bytes);
    terminators += Vector::Count(Vector::Equal(bytes, wanted));
    pairs += Vector::Count(Vector::Both(Vector::Equal(bytes, cr), Vector::Equal(next, lf)));
  }
  counts.terminators += terminators;
  counts.crLfPairs += pairs;
  counts.nonAscii = counts.nonAscii || Vector::AnyHigh(high);
  return at;
}

// The prefilter's two tests, one vector of starts at a time.
struct PairTest {
  Vector::Lanes firstValue, firstMask, secondValue, secondMask;
  std::size_t firstOffset, secondOffset;
};

SIEVIX_KERNEL inline PairTest PairTestOf(const Prefilter& p) {
  return {Vector::Splat(p.firstValue),
          Vector::Splat(p.firstMask),
          Vector::Splat(p.secondValue),
          Vector::Splat(p.secondMask),
          p.firstOffset,
          p.secondOffset};
}

// Bit i set: a candidate starts at at + i.
SIEVIX_KERNEL inline std::uint64_t CandidateBits(const PairTest& t, const Byte* at) {
  const Vector::Lanes first = Vector::Load(at + t.firstOffset);
  const Vector::Lanes second = Vector::Load(at + t.secondOffset);
  return Vector::Bits(Vector::Both(Vector::Equal(Vector::Or(first, t.firstMask), t.firstValue),
                                   Vector::Equal(Vector::Or(second, t.secondMask), t.secondValue)));
}

// Collects the candidate starts of [at, limit) a vector at a time, while all of a vector's starts
// lie before limit and fewer than capacity groups are collected; returns where it stopped.
SIEVIX_KERNEL inline const Byte* CandidatesLoop(const Prefilter& p, const Byte* at,
                                                const Byte* limit, CandidateGroup* groups,
                                                std::size_t capacity, std::size_t& foundSoFar) {
  const PairTest test = PairTestOf(p);
  // A copy the groups cannot be taken to overwrite, which stays in a register.
  std::size_t found = foundSoFar;
  for (; static_cast<std::size_t>(limit - at) >= Vector::kWidth && found < capacity;
       at += Vector::kWidth) {
    PrefetchAhead(at, limit);
    if (const std::uint64_t hits = CandidateBits(test, at))
      groups[found++] = {at, hits};
  }
  foundSoFar = found;
  return at;
}

// Both loops above in one pass: collects candidates, up to kGroups groups, and counts line ends
// (CR LF pairs only if kPairs), one read of each vector serving both: the bytes counted are those
// the first test reads, firstOffset after the starts tested. So the line ends counted are those of
// [at + firstOffset, returned + firstOffset). Stops where a needle at its last start, or the LF
// after the last byte counted, would lie beyond end.
template <bool kPairs>
SIEVIX_KERNEL inline const Byte* CountAndCandidatesLoop(const Prefilter& p, std::size_t needleSize,
                                                        const Byte* at, const Byte* end,
                                                        Byte terminator, LineEndCounts& counts,
                                                        CandidateGroup* groups,
                                                        std::size_t& foundSoFar) {
  const Vector::Lanes wanted = Vector::Splat(terminator);
  const Vector::Lanes cr = Vector::Splat('\r');
  const Vector::Lanes lf = Vector::Splat('\n');
  const PairTest test = PairTestOf(p);
  Vector::Lanes high = Vector::Splat(0);
  std::size_t terminators = 0, pairs = 0;
  std::size_t found = foundSoFar;
  for (; static_cast<std::size_t>(end - at) > Vector::kWidth + needleSize && found < kGroups;
       at += Vector::kWidth) {
    PrefetchAhead(at, end);
    const Vector::Lanes bytes = Vector::Load(at + test.firstOffset);
    high = Vector::Or(high, bytes);
    terminators += Vector::Count(Vector::Equal(bytes, wanted));
    if constexpr (kPairs) {
      const Vector::Lanes next = Vector::Load(at + test.firstOffset + 1);
      pairs += Vector::Count(Vector::Both(Vector::Equal(bytes, cr), Vector::Equal(next, lf)));
    }
    const Vector::Lanes second = Vector::Load(at + test.secondOffset);
    const std::uint64_t hits = Vector::Bits(
        Vector::Both(Vector::Equal(Vector::Or(bytes, test.firstMask), test.firstValue),
                     Vector::Equal(Vector::Or(second, test.secondMask), test.secondValue)));
    if (hits != 0)
      groups[found++] = {at, hits};
  }
  foundSoFar = found;
  counts.terminators += terminators;
  counts.crLfPairs += pairs;
  counts.nonAscii = counts.nonAscii || Vector::AnyHigh(high);
  return at;
}

// The loops of this instruction set, for the dispatch.
inline constexpr VectorLoops kLoops = {CountLineEndsLoop, CandidatesLoop,
                                       CountAndCandidatesLoop<false>, CountAndCandidatesLoop<true>};
