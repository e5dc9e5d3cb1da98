/*
 * Scans a block of bytes for line ends and for occurrences of a needle, using the widest x86
 * vector level that ActiveVectorLevel reports and byte-by-byte loops for what the vectors leave.
 * Line ends are tallied into LineEndCounts as terminator bytes, CR LF pairs, and whether any byte
 * is 0x80 or above. A needle search first tests a two-byte Prefilter at 16, 32 or 64 starts at
 * once and stores the hit masks as CandidateGroup batches of up to kGroups. It then verifies each
 * candidate with MatchesAt in ascending order. CountLineEndsAndFind does both jobs over the block
 * in one pass.
 */
#include "filter/block_scan.h"

#include "filter/vector_level.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined only on x86 builds, which get the vector paths; elsewhere only the portable loops are
// compiled.
#define SIEVIX_X86 1
#endif

namespace sievix::filter {

namespace {

using Byte = unsigned char;

// ---- counting line ends ------------------------------------------------------------------

// Adds [at, end) to counts; a CR LF pair counts where its CR lies.
void CountLineEndsPortable(const Byte* at, const Byte* end, Byte terminator,
                           LineEndCounts& counts) {
  // OR of every byte: its top bit ends up set exactly when some byte is 0x80 or above.
  Byte high = 0;
  for (; at < end; ++at) {
    high |= *at;
    counts.terminators += *at == terminator ? 1 : 0;
    // A CR at end - 1 is not paired, since the byte after it lies outside the range.
    counts.crLfPairs += *at == '\r' && at + 1 < end && at[1] == '\n' ? 1 : 0;
  }
  // nonAscii is only ever raised, so a flag set by a vector pass survives this tail.
  counts.nonAscii = counts.nonAscii || high >= 0x80;
}

#ifdef SIEVIX_X86

// Each loop looks one byte past its vector for the LF of a CR LF, so it stops a byte early.

void CountLineEndsSse2(const Byte* at, const Byte* end, Byte terminator, LineEndCounts& counts) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(terminator));
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i high = _mm_setzero_si128();
  // More than 16 bytes must remain because next reads through at + 16. The last 16 or fewer bytes
  // go to CountLineEndsPortable, which also counts any pairs there.
  for (; end - at > 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    // movemask yields one bit per lane, so the popcount is the number of matching bytes among
    // these 16.
    const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    // A lane is set where this byte is CR and the byte after it, the same lane of next, is LF.
    const auto pairs = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(next, lf))));
    high = _mm_or_si128(high, bytes);
    counts.terminators += static_cast<std::size_t>(__builtin_popcount(ends));
    counts.crLfPairs += static_cast<std::size_t>(__builtin_popcount(pairs));
  }
  // movemask of the OR-ed bytes gathers their top bits: nonzero when any byte passed was 0x80 or
  // above.
  counts.nonAscii = counts.nonAscii || _mm_movemask_epi8(high) != 0;
  CountLineEndsPortable(at, end, terminator, counts);
}

// The target attribute compiles AVX2 and POPCNT instructions into this function alone, so it may
// only be called at the Avx2 level, as CountLineEnds does.
__attribute__((target("avx2,popcnt"))) void CountLineEndsAvx2(const Byte* at, const Byte* end,
                                                              Byte terminator,
                                                              LineEndCounts& counts) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(terminator));
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  __m256i high = _mm256_setzero_si256();
  // Same scheme as the SSE2 loop, 32 bytes a step.
  for (; end - at > 32; at += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const auto ends =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, wanted)));
    const auto pairs = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(next, lf))));
    high = _mm256_or_si256(high, bytes);
    counts.terminators += _mm_popcnt_u32(ends);
    counts.crLfPairs += _mm_popcnt_u32(pairs);
  }
  counts.nonAscii = counts.nonAscii || _mm256_movemask_epi8(high) != 0;
  CountLineEndsPortable(at, end, terminator, counts);
}

__attribute__((target("avx512f,avx512bw,popcnt"))) void CountLineEndsAvx512(const Byte* at,
                                                                            const Byte* end,
                                                                            Byte terminator,
                                                                            LineEndCounts& counts) {
  const __m512i wanted = _mm512_set1_epi8(static_cast<char>(terminator));
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i lf = _mm512_set1_epi8('\n');
  __m512i high = _mm512_setzero_si512();
  for (; end - at > 64; at += 64) {
    const __m512i bytes = _mm512_loadu_si512(at);
    const __m512i next = _mm512_loadu_si512(at + 1);
    const __mmask64 ends = _mm512_cmpeq_epi8_mask(bytes, wanted);
    // The outer compare tests only the lanes the inner one set, so one mask marks a CR followed by
    // LF.
    const __mmask64 pairs =
        _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(bytes, cr), next, lf);
    high = _mm512_or_si512(high, bytes);
    counts.terminators += _mm_popcnt_u64(ends);
    counts.crLfPairs += _mm_popcnt_u64(pairs);
  }
  // movepi8_mask takes each byte's top bit, as movemask does for the narrower vectors.
  counts.nonAscii = counts.nonAscii || _mm512_movepi8_mask(high) != 0;
  CountLineEndsPortable(at, end, terminator, counts);
}

#endif  // SIEVIX_X86

// ---- finding needles ---------------------------------------------------------------------

// The candidates a vector loop found at one position: bit i stands for a start at at + i.
// The loops below only collect them, so that no call inside them makes the compiler give up
// the registers that hold their constants; the candidates are verified afterwards.
struct CandidateGroup {
  // Address of the vector's first start; the bits below are offsets from it.
  const Byte* at;
  // Up to 16, 32 or 64 significant bits by vector width; a group with no bits is never stored.
  std::uint64_t bits;
};
// A full batch ends a loop, and callers take a batch that came back full as a sign that more
// starts may follow.
constexpr std::size_t kGroups = 64;  // collected before they are verified

// (b | mask) == value ignores the bits set in mask: with mask 0x20 and value 0x61, both 0x41 and
// 0x61 pass. Both bytes, at firstOffset and secondOffset from the start, must pass.
bool IsCandidate(const Prefilter& p, const Byte* at) {
  return (at[p.firstOffset] | p.firstMask) == p.firstValue &&
         (at[p.secondOffset] | p.secondMask) == p.secondValue;
}

// Without a fold table the bytes must be equal. With one, each text byte is mapped through the
// table and compared to the needle byte as stored.
bool MatchesAt(const Needle& needle, const Byte* at) {
  if (needle.foldTable == nullptr)
    return std::memcmp(at, needle.bytes, needle.size) == 0;
  for (std::size_t i = 0; i < needle.size; ++i)
    if (needle.foldTable[at[i]] != needle.bytes[i])
      return false;
  return true;
}

// Each loop takes 16, 32 or 64 starts at a time while all of them lie before limit and fewer
// than kGroups groups are collected; it returns where it stopped. The "counting" loops also
// count the line ends of the bytes they pass, and stop where a needle at their last start, or
// the LF after their last byte, would lie beyond end.

#ifdef SIEVIX_X86

const Byte* CandidatesSse2(const Prefilter& p, const Byte* at, const Byte* limit,
                           CandidateGroup* groups, std::size_t capacity, std::size_t& found) {
  // found is both input and output: groups are written from groups[found] on, so a batch begun by
  // a wider loop is continued here.
  const __m128i firstValue = _mm_set1_epi8(static_cast<char>(p.firstValue));
  const __m128i firstMask = _mm_set1_epi8(static_cast<char>(p.firstMask));
  const __m128i secondValue = _mm_set1_epi8(static_cast<char>(p.secondValue));
  const __m128i secondMask = _mm_set1_epi8(static_cast<char>(p.secondMask));
  const std::size_t firstOffset = p.firstOffset, secondOffset = p.secondOffset;
  // Loads reach at + offset + 15, so bytes up to limit - 1 plus the larger offset must be
  // readable. On leaving, at is just past the last vector taken, whether width or capacity stopped
  // the loop.
  for (; limit - at >= 16 && found < capacity; at += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + firstOffset));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + secondOffset));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, firstMask), firstValue),
                      _mm_cmpeq_epi8(_mm_or_si128(second, secondMask), secondValue))));
    // A vector with no candidate stores nothing, so found counts vectors with hits, not vectors
    // passed.
    if (hits != 0)
      groups[found++] = {at, hits};
  }
  return at;
}

__attribute__((target("avx2"))) const Byte* CandidatesAvx2(const Prefilter& p, const Byte* at,
                                                           const Byte* limit,
                                                           CandidateGroup* groups,
                                                           std::size_t capacity,
                                                           std::size_t& found) {
  const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(p.firstValue));
  const __m256i firstMask = _mm256_set1_epi8(static_cast<char>(p.firstMask));
  const __m256i secondValue = _mm256_set1_epi8(static_cast<char>(p.secondValue));
  const __m256i secondMask = _mm256_set1_epi8(static_cast<char>(p.secondMask));
  const std::size_t firstOffset = p.firstOffset, secondOffset = p.secondOffset;
  for (; limit - at >= 32 && found < capacity; at += 32) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + firstOffset));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + secondOffset));
    const auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first, firstMask), firstValue),
                         _mm256_cmpeq_epi8(_mm256_or_si256(second, secondMask), secondValue))));
    if (hits != 0)
      groups[found++] = {at, hits};
  }
  return at;
}

__attribute__((target("avx512f,avx512bw"))) const Byte* CandidatesAvx512(
    const Prefilter& p, const Byte* at, const Byte* limit, CandidateGroup* groups,
    std::size_t capacity, std::size_t& found) {
  const __m512i firstValue = _mm512_set1_epi8(static_cast<char>(p.firstValue));
  const __m512i firstMask = _mm512_set1_epi8(static_cast<char>(p.firstMask));
  const __m512i secondValue = _mm512_set1_epi8(static_cast<char>(p.secondValue));
  const __m512i secondMask = _mm512_set1_epi8(static_cast<char>(p.secondMask));
  const std::size_t firstOffset = p.firstOffset, secondOffset = p.secondOffset;
  for (; limit - at >= 64 && found < capacity; at += 64) {
    const __m512i first = _mm512_loadu_si512(at + firstOffset);
    const __m512i second = _mm512_loadu_si512(at + secondOffset);
    // The outer compare is masked by the first, so a bit survives only where both bytes matched.
    const std::uint64_t hits = _mm512_mask_cmpeq_epi8_mask(
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(first, firstMask), firstValue),
        _mm512_or_si512(second, secondMask), secondValue);
    if (hits != 0)
      groups[found++] = {at, hits};
  }
  return at;
}

// This fused loop counts the line ends of the bytes it passes and collects candidate starts over
// the same range, loading the bytes once for both. With kPairs false, the CR LF test and its extra
// load are left out.
template <bool kPairs>
const Byte* CountAndCandidatesSse2(const Prefilter& p, std::size_t needleSize, const Byte* at,
                                   const Byte* end, Byte terminator, LineEndCounts& counts,
                                   CandidateGroup* groups, std::size_t& found) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(terminator));
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i firstValue = _mm_set1_epi8(static_cast<char>(p.firstValue));
  const __m128i firstMask = _mm_set1_epi8(static_cast<char>(p.firstMask));
  const __m128i secondValue = _mm_set1_epi8(static_cast<char>(p.secondValue));
  const __m128i secondMask = _mm_set1_epi8(static_cast<char>(p.secondMask));
  const std::size_t firstOffset = p.firstOffset, secondOffset = p.secondOffset;
  __m128i high = _mm_setzero_si128();
  // Totals build up in locals and are added to counts once the loop is done.
  std::size_t terminators = 0, pairs = 0;
  // Runs only while more than 16 + needleSize bytes remain, so next's byte at + 16 and a needle at
  // the last start at + 15 both end inside end. The batch is always kGroups wide.
  for (; static_cast<std::size_t>(end - at) > 16 + needleSize && found < kGroups; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + firstOffset));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + secondOffset));
    high = _mm_or_si128(high, bytes);
    terminators += static_cast<std::size_t>(__builtin_popcount(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))));
    if constexpr (kPairs) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
      pairs += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(next, lf))))));
    }
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, firstMask), firstValue),
                      _mm_cmpeq_epi8(_mm_or_si128(second, secondMask), secondValue))));
    if (hits != 0)
      groups[found++] = {at, hits};
  }
  counts.terminators += terminators;
  counts.crLfPairs += pairs;
  counts.nonAscii = counts.nonAscii || _mm_movemask_epi8(high) != 0;
  return at;
}

template <bool kPairs>
__attribute__((target("avx2,popcnt"))) const Byte* CountAndCandidatesAvx2(
    const Prefilter& p, std::size_t needleSize, const Byte* at, const Byte* end, Byte terminator,
    LineEndCounts& counts, CandidateGroup* groups, std::size_t& found) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(terminator));
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(p.firstValue));
  const __m256i firstMask = _mm256_set1_epi8(static_cast<char>(p.firstMask));
  const __m256i secondValue = _mm256_set1_epi8(static_cast<char>(p.secondValue));
  const __m256i secondMask = _mm256_set1_epi8(static_cast<char>(p.secondMask));
  const std::size_t firstOffset = p.firstOffset, secondOffset = p.secondOffset;
  __m256i high = _mm256_setzero_si256();
  std::size_t terminators = 0, pairs = 0;
  for (; static_cast<std::size_t>(end - at) > 32 + needleSize && found < kGroups; at += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + firstOffset));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + secondOffset));
    high = _mm256_or_si256(high, bytes);
    terminators += _mm_popcnt_u32(
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, wanted))));
    if constexpr (kPairs) {
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
      pairs += _mm_popcnt_u32(static_cast<std::uint32_t>(_mm256_movemask_epi8(
          _mm256_and_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(next, lf)))));
    }
    const auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first, firstMask), firstValue),
                         _mm256_cmpeq_epi8(_mm256_or_si256(second, secondMask), secondValue))));
    if (hits != 0)
      groups[found++] = {at, hits};
  }
  counts.terminators += terminators;
  counts.crLfPairs += pairs;
  counts.nonAscii = counts.nonAscii || _mm256_movemask_epi8(high) != 0;
  return at;
}

// The 64-byte form: its masks come straight from the compares, with no movemask step.
template <bool kPairs>
__attribute__((target("avx512f,avx512bw,popcnt"))) const Byte* CountAndCandidatesAvx512(
    const Prefilter& p, std::size_t needleSize, const Byte* at, const Byte* end, Byte terminator,
    LineEndCounts& counts, CandidateGroup* groups, std::size_t& found) {
  const __m512i wanted = _mm512_set1_epi8(static_cast<char>(terminator));
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i firstValue = _mm512_set1_epi8(static_cast<char>(p.firstValue));
  const __m512i firstMask = _mm512_set1_epi8(static_cast<char>(p.firstMask));
  const __m512i secondValue = _mm512_set1_epi8(static_cast<char>(p.secondValue));
  const __m512i secondMask = _mm512_set1_epi8(static_cast<char>(p.secondMask));
  const std::size_t firstOffset = p.firstOffset, secondOffset = p.secondOffset;
  __m512i high = _mm512_setzero_si512();
  std::size_t terminators = 0, pairs = 0;
  for (; static_cast<std::size_t>(end - at) > 64 + needleSize && found < kGroups; at += 64) {
    const __m512i bytes = _mm512_loadu_si512(at);
    const __m512i first = _mm512_loadu_si512(at + firstOffset);
    const __m512i second = _mm512_loadu_si512(at + secondOffset);
    high = _mm512_or_si512(high, bytes);
    terminators += _mm_popcnt_u64(_mm512_cmpeq_epi8_mask(bytes, wanted));
    if constexpr (kPairs) {
      const __m512i next = _mm512_loadu_si512(at + 1);
      pairs +=
          _mm_popcnt_u64(_mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(bytes, cr), next, lf));
    }
    const std::uint64_t hits = _mm512_mask_cmpeq_epi8_mask(
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(first, firstMask), firstValue),
        _mm512_or_si512(second, secondMask), secondValue);
    if (hits != 0)
      groups[found++] = {at, hits};
  }
  counts.terminators += terminators;
  counts.crLfPairs += pairs;
  counts.nonAscii = counts.nonAscii || _mm512_movepi8_mask(high) != 0;
  return at;
}

#endif  // SIEVIX_X86

// The widest vector loop the processor has, then narrower ones for what it leaves.
const Byte* Candidates(const Prefilter& p, const Byte* at, const Byte* limit,
                       CandidateGroup* groups, std::size_t capacity, std::size_t& found) {
  // Portable and non-x86 builds run no vector loop and return at unchanged, leaving every start to
  // the caller's byte loop.
  switch (ActiveVectorLevel()) {
#ifdef SIEVIX_X86
    case VectorLevel::Avx512:
      at = CandidatesAvx512(p, at, limit, groups, capacity, found);
      break;
    case VectorLevel::Avx2:
      at = CandidatesAvx2(p, at, limit, groups, capacity, found);
      break;
#endif
    default:
      break;
  }
#ifdef SIEVIX_X86
  // SSE2 follows the wider loop at every x86 level and takes its remaining starts 16 at a time; if
  // capacity is already full, it stops at once.
  if (ActiveVectorLevel() != VectorLevel::Portable)
    at = CandidatesSse2(p, at, limit, groups, capacity, found);
#endif
  return at;
}

template <bool kPairs>
const Byte* CountAndCandidates(const Prefilter& p, std::size_t needleSize, const Byte* at,
                               const Byte* end, Byte terminator, LineEndCounts& counts,
                               CandidateGroup* groups, std::size_t& found) {
  // Same order as Candidates: the wide fused loop, then SSE2 for what it leaves.
  switch (ActiveVectorLevel()) {
#ifdef SIEVIX_X86
    case VectorLevel::Avx512:
      at = CountAndCandidatesAvx512<kPairs>(p, needleSize, at, end, terminator, counts, groups,
                                            found);
      break;
    case VectorLevel::Avx2:
      at =
          CountAndCandidatesAvx2<kPairs>(p, needleSize, at, end, terminator, counts, groups, found);
      break;
#endif
    default:
      break;
  }
#ifdef SIEVIX_X86
  if (ActiveVectorLevel() != VectorLevel::Portable)
    at = CountAndCandidatesSse2<kPairs>(p, needleSize, at, end, terminator, counts, groups, found);
#endif
  return at;
}

// Calls take(start) for every candidate start collected, in order, until it answers true;
// that start, or nullptr.
template <typename Take>
const Byte* EachCandidate(const CandidateGroup* groups, std::size_t found, Take take) {
  // Groups are in address order and bits are taken lowest first, so starts come out ascending:
  // bits 0b1010 at p give p + 1, then p + 3. bits &= bits - 1 clears the bit just visited.
  for (std::size_t i = 0; i < found; ++i) {
    for (std::uint64_t bits = groups[i].bits; bits != 0; bits &= bits - 1) {
      const Byte* start = groups[i].at + __builtin_ctzll(bits);
      if (take(start))
        return start;
    }
  }
  return nullptr;
}

}  // namespace

LineEndCounts CountLineEnds(const char* begin, const char* end, char terminator) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(end);
  const auto wanted = static_cast<Byte>(terminator);
  LineEndCounts counts;
  // Each vector path finishes its own tail with the portable loop before returning.
  switch (ActiveVectorLevel()) {
#ifdef SIEVIX_X86
    case VectorLevel::Avx512:
      CountLineEndsAvx512(at, stop, wanted, counts);
      return counts;
    case VectorLevel::Avx2:
      CountLineEndsAvx2(at, stop, wanted, counts);
      return counts;
    case VectorLevel::Sse2:
      CountLineEndsSse2(at, stop, wanted, counts);
      return counts;
#endif
    default:
      CountLineEndsPortable(at, stop, wanted, counts);
      return counts;
  }
}

const char* FindCandidate(const Prefilter& prefilter, const char* begin, const char* limit) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(limit);
  while (at < stop) {
    CandidateGroup group;
    std::size_t found = 0;
    // Capacity 1 stops the vectors at the first vector holding a hit, and its lowest bit is the
    // earliest candidate.
    const Byte* reached = Candidates(prefilter, at, stop, &group, 1, found);
    if (found > 0)
      return reinterpret_cast<const char*>(group.at + __builtin_ctzll(group.bits));
    // No hit means the vectors ran out of whole widths, so the byte loop checks the remaining
    // starts up to limit.
    for (at = reached; at < stop; ++at)
      if (IsCandidate(prefilter, at))
        return reinterpret_cast<const char*>(at);
  }
  // Returning limit means no start before it passed the prefilter.
  return limit;
}

std::size_t CountCandidates(const Prefilter& prefilter, const char* begin, const char* limit,
                            std::size_t stopAt) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(limit);
  std::size_t count = 0;
  // A whole batch is counted before stopAt is checked, so the count returned can exceed stopAt. A
  // stopAt of 0 returns 0 without scanning.
  while (count < stopAt) {
    CandidateGroup groups[kGroups];
    std::size_t found = 0;
    at = Candidates(prefilter, at, stop, groups, kGroups, found);
    EachCandidate(groups, found, [&count](const Byte*) { return ++count, false; });
    // A batch short of kGroups means the vectors came within one width of limit.
    if (found < kGroups)
      break;
  }
  // Starts the vectors left are counted one by one, stopping exactly at stopAt.
  for (; at < stop && count < stopAt; ++at)
    count += IsCandidate(prefilter, at) ? 1 : 0;
  return count;
}

const char* FindOccurrence(const Needle& needle, const char* begin, const char* end) {
  // A block shorter than the needle holds no start.
  if (static_cast<std::size_t>(end - begin) < needle.size)
    return end;
  const auto* at = reinterpret_cast<const Byte*>(begin);
  // One past the last start where the needle still fits: 10 bytes and a 3-byte needle give starts
  // 0 to 7.
  const auto* limit = reinterpret_cast<const Byte*>(end - needle.size + 1);
  const auto matches = [&needle](const Byte* start) { return MatchesAt(needle, start); };
  // Few groups at first, so that a near occurrence does not cost a long look past it; more
  // while none turns up.
  for (std::size_t capacity = 2;; capacity = std::min(2 * capacity, kGroups)) {
    CandidateGroup groups[kGroups];
    std::size_t found = 0;
    const Byte* reached = Candidates(needle.prefilter, at, limit, groups, capacity, found);
    // Candidates are verified in ascending order and the first match returns, so it is the
    // earliest occurrence.
    if (const Byte* match = EachCandidate(groups, found, matches))
      return reinterpret_cast<const char*>(match);
    if (found < capacity) {  // the vectors stopped near the limit: the rest one by one
      for (at = reached; at < limit; ++at)
        if (IsCandidate(needle.prefilter, at) && MatchesAt(needle, at))
          return reinterpret_cast<const char*>(at);
      return end;
    }
    // A full batch with no match: continue where the vectors stopped.
    at = reached;
  }
}

// Appends to occurrences without clearing it. Every start is tested, so overlapping occurrences
// are all kept: "aa" in "aaa" yields starts 0 and 1.
void FindEveryOccurrence(const Needle& needle, const char* begin, const char* end,
                         std::vector<const char*>& occurrences) {
  if (static_cast<std::size_t>(end - begin) < needle.size)
    return;
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* limit = reinterpret_cast<const Byte*>(end - needle.size + 1);
  const auto keep = [&](const Byte* start) {
    if (MatchesAt(needle, start))
      occurrences.push_back(reinterpret_cast<const char*>(start));
    // Returning false keeps EachCandidate going through every candidate.
    return false;
  };
  for (;;) {
    CandidateGroup groups[kGroups];
    std::size_t found = 0;
    at = Candidates(needle.prefilter, at, limit, groups, kGroups, found);
    EachCandidate(groups, found, keep);
    if (found < kGroups)
      break;
  }
  // Starts the vectors left are checked one by one with the same keep.
  for (; at < limit; ++at)
    if (IsCandidate(needle.prefilter, at))
      keep(at);
}

// Counts the line ends of all of [begin, end) and appends every needle start to occurrences, in
// one pass. The fused loop leaves at most one width plus needle.size bytes, which the byte loops
// below finish.
LineEndCounts CountLineEndsAndFind(const Needle& needle, const char* begin, const char* end,
                                   char terminator, bool countPairs,
                                   std::vector<const char*>& occurrences) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(end);
  const auto wanted = static_cast<Byte>(terminator);
  const auto keep = [&](const Byte* start) {
    if (MatchesAt(needle, start))
      occurrences.push_back(reinterpret_cast<const char*>(start));
    return false;
  };
  LineEndCounts counts;
  for (;;) {
    CandidateGroup groups[kGroups];
    std::size_t found = 0;
    at = countPairs ? CountAndCandidates<true>(needle.prefilter, needle.size, at, stop, wanted,
                                               counts, groups, found)
                    : CountAndCandidates<false>(needle.prefilter, needle.size, at, stop, wanted,
                                                counts, groups, found);
    // Each batch is verified before the next is collected, so occurrences stay in ascending order.
    EachCandidate(groups, found, keep);
    // A batch short of kGroups means the fused loop came near end; a full one means more starts
    // may follow.
    if (found < kGroups)
      break;
  }
  // The rest, byte by byte.
  const std::size_t pairsBefore = counts.crLfPairs;
  CountLineEndsPortable(at, stop, wanted, counts);
  // The fused loop adds no pairs when countPairs is false, but the portable tail always counts
  // them; restoring the earlier total keeps crLfPairs at zero in that case.
  if (!countPairs)
    counts.crLfPairs = pairsBefore;
  // With fewer than needle.size bytes left no start fits, and stop - needle.size + 1 would lie
  // before at.
  if (static_cast<std::size_t>(stop - at) >= needle.size) {
    for (const Byte* limit = stop - needle.size + 1; at < limit; ++at)
      if (IsCandidate(needle.prefilter, at))
        keep(at);
  }
  return counts;
}

}  // namespace sievix::filter
