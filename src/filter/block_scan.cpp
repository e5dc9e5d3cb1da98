#include "filter/block_scan.h"

#include "filter/vector_level.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SIEVIX_X86 1
#endif

namespace sievix::filter {

namespace {

using Byte = unsigned char;

// ---- counting line ends ------------------------------------------------------------------

// Adds [at, end) to counts; a CR LF pair counts where its CR lies.
void CountLineEndsPortable(const Byte* at, const Byte* end, Byte terminator,
                           LineEndCounts& counts) {
  Byte high = 0;
  for (; at < end; ++at) {
    high |= *at;
    counts.terminators += *at == terminator ? 1 : 0;
    counts.crLfPairs += *at == '\r' && at + 1 < end && at[1] == '\n' ? 1 : 0;
  }
  counts.nonAscii = counts.nonAscii || high >= 0x80;
}

#ifdef SIEVIX_X86

// Each loop looks one byte past its vector for the LF of a CR LF, so it stops a byte early.

void CountLineEndsSse2(const Byte* at, const Byte* end, Byte terminator, LineEndCounts& counts) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(terminator));
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i high = _mm_setzero_si128();
  for (; end - at > 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    const auto pairs = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(next, lf))));
    high = _mm_or_si128(high, bytes);
    counts.terminators += static_cast<std::size_t>(__builtin_popcount(ends));
    counts.crLfPairs += static_cast<std::size_t>(__builtin_popcount(pairs));
  }
  counts.nonAscii = counts.nonAscii || _mm_movemask_epi8(high) != 0;
  CountLineEndsPortable(at, end, terminator, counts);
}

__attribute__((target("avx2,popcnt"))) void CountLineEndsAvx2(const Byte* at, const Byte* end,
                                                              Byte terminator,
                                                              LineEndCounts& counts) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(terminator));
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  __m256i high = _mm256_setzero_si256();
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
    const __mmask64 pairs =
        _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(bytes, cr), next, lf);
    high = _mm512_or_si512(high, bytes);
    counts.terminators += _mm_popcnt_u64(ends);
    counts.crLfPairs += _mm_popcnt_u64(pairs);
  }
  counts.nonAscii = counts.nonAscii || _mm512_movepi8_mask(high) != 0;
  CountLineEndsPortable(at, end, terminator, counts);
}

#endif  // SIEVIX_X86

// ---- finding needles ---------------------------------------------------------------------

bool IsCandidate(const Prefilter& p, const Byte* at) {
  return (at[p.firstOffset] | p.firstMask) == p.firstValue &&
         (at[p.secondOffset] | p.secondMask) == p.secondValue;
}

bool MatchesAt(const Needle& needle, const Byte* at) {
  if (needle.foldTable == nullptr)
    return std::memcmp(at, needle.bytes, needle.size) == 0;
  for (std::size_t i = 0; i < needle.size; ++i)
    if (needle.foldTable[at[i]] != needle.bytes[i])
      return false;
  return true;
}

// Each vector loop below goes through [at, limit) and calls verify(candidate) for each
// candidate, in order; verify answers whether the search is over. The loops return where they
// stopped: at a candidate that ended it, or at the first start they did not look at.

template <typename Verify>
const Byte* ScanPortable(const Prefilter& p, const Byte* at, const Byte* limit, Verify verify) {
  for (; at < limit; ++at)
    if (IsCandidate(p, at) && verify(at))
      return at;
  return limit;
}

#ifdef SIEVIX_X86

template <typename Verify>
const Byte* ScanSse2(const Prefilter& p, const Byte* at, const Byte* limit, Verify verify) {
  const __m128i firstValue = _mm_set1_epi8(static_cast<char>(p.firstValue));
  const __m128i firstMask = _mm_set1_epi8(static_cast<char>(p.firstMask));
  const __m128i secondValue = _mm_set1_epi8(static_cast<char>(p.secondValue));
  const __m128i secondMask = _mm_set1_epi8(static_cast<char>(p.secondMask));
  for (; limit - at >= 16; at += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + p.firstOffset));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + p.secondOffset));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, firstMask), firstValue),
                      _mm_cmpeq_epi8(_mm_or_si128(second, secondMask), secondValue))));
    for (; hits != 0; hits &= hits - 1) {
      const Byte* candidate = at + __builtin_ctz(hits);
      if (verify(candidate))
        return candidate;
    }
  }
  return ScanPortable(p, at, limit, verify);
}

template <typename Verify>
__attribute__((target("avx2,bmi"))) const Byte* ScanAvx2(const Prefilter& p, const Byte* at,
                                                         const Byte* limit, Verify verify) {
  const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(p.firstValue));
  const __m256i firstMask = _mm256_set1_epi8(static_cast<char>(p.firstMask));
  const __m256i secondValue = _mm256_set1_epi8(static_cast<char>(p.secondValue));
  const __m256i secondMask = _mm256_set1_epi8(static_cast<char>(p.secondMask));
  for (; limit - at >= 32; at += 32) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + p.firstOffset));
    const __m256i second =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + p.secondOffset));
    auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first, firstMask), firstValue),
                         _mm256_cmpeq_epi8(_mm256_or_si256(second, secondMask), secondValue))));
    for (; hits != 0; hits = _blsr_u32(hits)) {
      const Byte* candidate = at + _tzcnt_u32(hits);
      if (verify(candidate))
        return candidate;
    }
  }
  return ScanSse2(p, at, limit, verify);
}

template <typename Verify>
__attribute__((target("avx512f,avx512bw,bmi"))) const Byte* ScanAvx512(const Prefilter& p,
                                                                       const Byte* at,
                                                                       const Byte* limit,
                                                                       Verify verify) {
  const __m512i firstValue = _mm512_set1_epi8(static_cast<char>(p.firstValue));
  const __m512i firstMask = _mm512_set1_epi8(static_cast<char>(p.firstMask));
  const __m512i secondValue = _mm512_set1_epi8(static_cast<char>(p.secondValue));
  const __m512i secondMask = _mm512_set1_epi8(static_cast<char>(p.secondMask));
  for (; limit - at >= 64; at += 64) {
    const __m512i first = _mm512_loadu_si512(at + p.firstOffset);
    const __m512i second = _mm512_loadu_si512(at + p.secondOffset);
    std::uint64_t hits = _mm512_mask_cmpeq_epi8_mask(
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(first, firstMask), firstValue),
        _mm512_or_si512(second, secondMask), secondValue);
    for (; hits != 0; hits = _blsr_u64(hits)) {
      const Byte* candidate = at + _tzcnt_u64(hits);
      if (verify(candidate))
        return candidate;
    }
  }
  return ScanSse2(p, at, limit, verify);
}

#endif  // SIEVIX_X86

// ---- counting and finding in one pass -----------------------------------------------------

// Each loop takes 16, 32 or 64 starts at a time while every byte it may read (a needle at
// the last start, the LF after the last byte) lies inside the block, and returns where it
// stopped; the caller finishes the rest.

#ifdef SIEVIX_X86

const Byte* CountAndFindSse2(const Needle& needle, const Byte* at, const Byte* end, Byte terminator,
                             LineEndCounts& counts, std::vector<const char*>& occurrences) {
  const Prefilter& p = needle.prefilter;
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(terminator));
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i firstValue = _mm_set1_epi8(static_cast<char>(p.firstValue));
  const __m128i firstMask = _mm_set1_epi8(static_cast<char>(p.firstMask));
  const __m128i secondValue = _mm_set1_epi8(static_cast<char>(p.secondValue));
  const __m128i secondMask = _mm_set1_epi8(static_cast<char>(p.secondMask));
  __m128i high = _mm_setzero_si128();
  for (; static_cast<std::size_t>(end - at) > 16 + needle.size; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + p.firstOffset));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + p.secondOffset));
    high = _mm_or_si128(high, bytes);
    counts.terminators += static_cast<std::size_t>(__builtin_popcount(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))));
    counts.crLfPairs += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(next, lf))))));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, firstMask), firstValue),
                      _mm_cmpeq_epi8(_mm_or_si128(second, secondMask), secondValue))));
    for (; hits != 0; hits &= hits - 1) {
      const Byte* candidate = at + __builtin_ctz(hits);
      if (MatchesAt(needle, candidate))
        occurrences.push_back(reinterpret_cast<const char*>(candidate));
    }
  }
  counts.nonAscii = counts.nonAscii || _mm_movemask_epi8(high) != 0;
  return at;
}

__attribute__((target("avx2,popcnt,bmi"))) const Byte* CountAndFindAvx2(
    const Needle& needle, const Byte* at, const Byte* end, Byte terminator, LineEndCounts& counts,
    std::vector<const char*>& occurrences) {
  const Prefilter& p = needle.prefilter;
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(terminator));
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(p.firstValue));
  const __m256i firstMask = _mm256_set1_epi8(static_cast<char>(p.firstMask));
  const __m256i secondValue = _mm256_set1_epi8(static_cast<char>(p.secondValue));
  const __m256i secondMask = _mm256_set1_epi8(static_cast<char>(p.secondMask));
  __m256i high = _mm256_setzero_si256();
  for (; static_cast<std::size_t>(end - at) > 32 + needle.size; at += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + p.firstOffset));
    const __m256i second =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + p.secondOffset));
    high = _mm256_or_si256(high, bytes);
    counts.terminators += _mm_popcnt_u32(
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, wanted))));
    counts.crLfPairs += _mm_popcnt_u32(static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(next, lf)))));
    auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first, firstMask), firstValue),
                         _mm256_cmpeq_epi8(_mm256_or_si256(second, secondMask), secondValue))));
    for (; hits != 0; hits = _blsr_u32(hits)) {
      const Byte* candidate = at + _tzcnt_u32(hits);
      if (MatchesAt(needle, candidate))
        occurrences.push_back(reinterpret_cast<const char*>(candidate));
    }
  }
  counts.nonAscii = counts.nonAscii || _mm256_movemask_epi8(high) != 0;
  return at;
}

__attribute__((target("avx512f,avx512bw,popcnt,bmi"))) const Byte* CountAndFindAvx512(
    const Needle& needle, const Byte* at, const Byte* end, Byte terminator, LineEndCounts& counts,
    std::vector<const char*>& occurrences) {
  const Prefilter& p = needle.prefilter;
  const __m512i wanted = _mm512_set1_epi8(static_cast<char>(terminator));
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i firstValue = _mm512_set1_epi8(static_cast<char>(p.firstValue));
  const __m512i firstMask = _mm512_set1_epi8(static_cast<char>(p.firstMask));
  const __m512i secondValue = _mm512_set1_epi8(static_cast<char>(p.secondValue));
  const __m512i secondMask = _mm512_set1_epi8(static_cast<char>(p.secondMask));
  __m512i high = _mm512_setzero_si512();
  for (; static_cast<std::size_t>(end - at) > 64 + needle.size; at += 64) {
    const __m512i bytes = _mm512_loadu_si512(at);
    const __m512i next = _mm512_loadu_si512(at + 1);
    const __m512i first = _mm512_loadu_si512(at + p.firstOffset);
    const __m512i second = _mm512_loadu_si512(at + p.secondOffset);
    high = _mm512_or_si512(high, bytes);
    counts.terminators += _mm_popcnt_u64(_mm512_cmpeq_epi8_mask(bytes, wanted));
    counts.crLfPairs +=
        _mm_popcnt_u64(_mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(bytes, cr), next, lf));
    std::uint64_t hits = _mm512_mask_cmpeq_epi8_mask(
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(first, firstMask), firstValue),
        _mm512_or_si512(second, secondMask), secondValue);
    for (; hits != 0; hits = _blsr_u64(hits)) {
      const Byte* candidate = at + _tzcnt_u64(hits);
      if (MatchesAt(needle, candidate))
        occurrences.push_back(reinterpret_cast<const char*>(candidate));
    }
  }
  counts.nonAscii = counts.nonAscii || _mm512_movepi8_mask(high) != 0;
  return at;
}

#endif  // SIEVIX_X86

template <typename Verify>
const Byte* Scan(const Prefilter& p, const Byte* at, const Byte* limit, Verify verify) {
  switch (ActiveVectorLevel()) {
#ifdef SIEVIX_X86
    case VectorLevel::Avx512:
      return ScanAvx512(p, at, limit, verify);
    case VectorLevel::Avx2:
      return ScanAvx2(p, at, limit, verify);
    case VectorLevel::Sse2:
      return ScanSse2(p, at, limit, verify);
#endif
    default:
      return ScanPortable(p, at, limit, verify);
  }
}

}  // namespace

LineEndCounts CountLineEnds(const char* begin, const char* end, char terminator) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(end);
  const auto wanted = static_cast<Byte>(terminator);
  LineEndCounts counts;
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
  if (begin >= limit)
    return limit;
  const auto* found = Scan(prefilter, reinterpret_cast<const Byte*>(begin),
                           reinterpret_cast<const Byte*>(limit), [](const Byte*) { return true; });
  return reinterpret_cast<const char*>(found);
}

const char* FindOccurrence(const Needle& needle, const char* begin, const char* end) {
  if (static_cast<std::size_t>(end - begin) < needle.size)
    return end;
  const auto* limit = reinterpret_cast<const Byte*>(end - needle.size + 1);
  const auto* found =
      Scan(needle.prefilter, reinterpret_cast<const Byte*>(begin), limit,
           [&needle](const Byte* candidate) { return MatchesAt(needle, candidate); });
  return found == limit ? end : reinterpret_cast<const char*>(found);
}

LineEndCounts CountLineEndsAndFind(const Needle& needle, const char* begin, const char* end,
                                   char terminator, std::vector<const char*>& occurrences) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(end);
  const auto wanted = static_cast<Byte>(terminator);
  LineEndCounts counts;
  switch (ActiveVectorLevel()) {
#ifdef SIEVIX_X86
    case VectorLevel::Avx512:
      at = CountAndFindAvx512(needle, at, stop, wanted, counts, occurrences);
      break;
    case VectorLevel::Avx2:
      at = CountAndFindAvx2(needle, at, stop, wanted, counts, occurrences);
      break;
    case VectorLevel::Sse2:
      at = CountAndFindSse2(needle, at, stop, wanted, counts, occurrences);
      break;
#endif
    default:
      break;
  }
  // The rest, byte by byte for the counts and by the plain search for the needle.
  CountLineEndsPortable(at, stop, wanted, counts);
  if (static_cast<std::size_t>(stop - at) >= needle.size) {
    const Byte* limit = stop - needle.size + 1;
    ScanPortable(needle.prefilter, at, limit, [&](const Byte* candidate) {
      if (MatchesAt(needle, candidate))
        occurrences.push_back(reinterpret_cast<const char*>(candidate));
      return false;
    });
  }
  return counts;
}

}  // namespace sievix::filter
