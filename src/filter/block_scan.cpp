#include "filter/block_scan.h"

#include "filter/vector_level.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SIEVIX_X86 1
#endif

namespace sievix::filter {

namespace {

// ---- counting line ends ------------------------------------------------------------------

// Adds the bytes of [at, end) to counts; previousCr says whether the byte before at was a CR.
void CountLineEndsPortable(const unsigned char* at, const unsigned char* end, bool previousCr,
                           LineEndCounts& counts) {
  unsigned char high = 0;
  for (; at < end; ++at) {
    const unsigned char byte = *at;
    high |= byte;
    if (byte == '\r') {
      ++counts.crs;
    } else if (byte == '\n') {
      ++counts.lfs;
      counts.crLfPairs += previousCr ? 1 : 0;
    }
    previousCr = byte == '\r';
  }
  counts.nonAscii = counts.nonAscii || high >= 0x80;
}

#ifdef SIEVIX_X86

void CountLineEndsSse2(const unsigned char* at, const unsigned char* end, LineEndCounts& counts) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i high = _mm_setzero_si128();
  std::uint32_t carry = 0;  // 1 when the last byte of the previous vector was a CR
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto crs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    const auto lfs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    high = _mm_or_si128(high, bytes);
    counts.crs += static_cast<std::size_t>(__builtin_popcount(crs));
    counts.lfs += static_cast<std::size_t>(__builtin_popcount(lfs));
    counts.crLfPairs += static_cast<std::size_t>(__builtin_popcount(((crs << 1) | carry) & lfs));
    carry = crs >> 15;
  }
  counts.nonAscii = counts.nonAscii || _mm_movemask_epi8(high) != 0;
  CountLineEndsPortable(at, end, carry != 0, counts);
}

__attribute__((target("avx2,popcnt"))) void CountLineEndsAvx2(const unsigned char* at,
                                                              const unsigned char* end,
                                                              LineEndCounts& counts) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  __m256i high = _mm256_setzero_si256();
  std::uint64_t carry = 0;
  for (; end - at >= 32; at += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const auto crs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, cr)));
    const auto lfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lf)));
    high = _mm256_or_si256(high, bytes);
    counts.crs += static_cast<std::size_t>(_mm_popcnt_u32(crs));
    counts.lfs += static_cast<std::size_t>(_mm_popcnt_u32(lfs));
    counts.crLfPairs += static_cast<std::size_t>(
        _mm_popcnt_u64(((static_cast<std::uint64_t>(crs) << 1) | carry) & lfs));
    carry = crs >> 31;
  }
  counts.nonAscii = counts.nonAscii || _mm256_movemask_epi8(high) != 0;
  CountLineEndsPortable(at, end, carry != 0, counts);
}

__attribute__((target("avx512f,avx512bw,popcnt"))) void CountLineEndsAvx512(
    const unsigned char* at, const unsigned char* end, LineEndCounts& counts) {
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i lf = _mm512_set1_epi8('\n');
  __m512i high = _mm512_setzero_si512();
  std::uint64_t carry = 0;
  for (; end - at >= 64; at += 64) {
    const __m512i bytes = _mm512_loadu_si512(at);
    const std::uint64_t crs = _mm512_cmpeq_epi8_mask(bytes, cr);
    const std::uint64_t lfs = _mm512_cmpeq_epi8_mask(bytes, lf);
    high = _mm512_or_si512(high, bytes);
    counts.crs += static_cast<std::size_t>(_mm_popcnt_u64(crs));
    counts.lfs += static_cast<std::size_t>(_mm_popcnt_u64(lfs));
    counts.crLfPairs += static_cast<std::size_t>(_mm_popcnt_u64(((crs << 1) | carry) & lfs));
    carry = crs >> 63;
  }
  counts.nonAscii = counts.nonAscii || _mm512_movepi8_mask(high) != 0;
  CountLineEndsPortable(at, end, carry != 0, counts);
}

#endif  // SIEVIX_X86

// ---- finding candidates ------------------------------------------------------------------

bool IsCandidate(const Prefilter& p, const unsigned char* at) {
  return (at[p.firstOffset] | p.firstMask) == p.firstValue &&
         (at[p.secondOffset] | p.secondMask) == p.secondValue;
}

const char* FindCandidatePortable(const Prefilter& p, const unsigned char* at,
                                  const unsigned char* limit) {
  for (; at < limit; ++at)
    if (IsCandidate(p, at))
      return reinterpret_cast<const char*>(at);
  return reinterpret_cast<const char*>(limit);
}

#ifdef SIEVIX_X86

const char* FindCandidateSse2(const Prefilter& p, const unsigned char* at,
                              const unsigned char* limit) {
  const __m128i firstValue = _mm_set1_epi8(static_cast<char>(p.firstValue));
  const __m128i firstMask = _mm_set1_epi8(static_cast<char>(p.firstMask));
  const __m128i secondValue = _mm_set1_epi8(static_cast<char>(p.secondValue));
  const __m128i secondMask = _mm_set1_epi8(static_cast<char>(p.secondMask));
  for (; limit - at >= 16; at += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + p.firstOffset));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + p.secondOffset));
    const int hits = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, firstMask), firstValue),
                      _mm_cmpeq_epi8(_mm_or_si128(second, secondMask), secondValue)));
    if (hits != 0)
      return reinterpret_cast<const char*>(at + __builtin_ctz(static_cast<unsigned>(hits)));
  }
  return FindCandidatePortable(p, at, limit);
}

__attribute__((target("avx2,bmi"))) const char* FindCandidateAvx2(const Prefilter& p,
                                                                  const unsigned char* at,
                                                                  const unsigned char* limit) {
  const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(p.firstValue));
  const __m256i firstMask = _mm256_set1_epi8(static_cast<char>(p.firstMask));
  const __m256i secondValue = _mm256_set1_epi8(static_cast<char>(p.secondValue));
  const __m256i secondMask = _mm256_set1_epi8(static_cast<char>(p.secondMask));
  for (; limit - at >= 32; at += 32) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + p.firstOffset));
    const __m256i second =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + p.secondOffset));
    const auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first, firstMask), firstValue),
                         _mm256_cmpeq_epi8(_mm256_or_si256(second, secondMask), secondValue))));
    if (hits != 0)
      return reinterpret_cast<const char*>(at + _tzcnt_u32(hits));
  }
  return FindCandidateSse2(p, at, limit);
}

__attribute__((target("avx512f,avx512bw,bmi"))) const char* FindCandidateAvx512(
    const Prefilter& p, const unsigned char* at, const unsigned char* limit) {
  const __m512i firstValue = _mm512_set1_epi8(static_cast<char>(p.firstValue));
  const __m512i firstMask = _mm512_set1_epi8(static_cast<char>(p.firstMask));
  const __m512i secondValue = _mm512_set1_epi8(static_cast<char>(p.secondValue));
  const __m512i secondMask = _mm512_set1_epi8(static_cast<char>(p.secondMask));
  for (; limit - at >= 64; at += 64) {
    const __m512i first = _mm512_loadu_si512(at + p.firstOffset);
    const __m512i second = _mm512_loadu_si512(at + p.secondOffset);
    const std::uint64_t hits =
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(first, firstMask), firstValue) &
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(second, secondMask), secondValue);
    if (hits != 0)
      return reinterpret_cast<const char*>(at + _tzcnt_u64(hits));
  }
  return FindCandidateSse2(p, at, limit);
}

#endif  // SIEVIX_X86

}  // namespace

LineEndCounts CountLineEnds(const char* begin, const char* end) {
  const auto* at = reinterpret_cast<const unsigned char*>(begin);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
  LineEndCounts counts;
  switch (ActiveVectorLevel()) {
#ifdef SIEVIX_X86
    case VectorLevel::Avx512:
      CountLineEndsAvx512(at, stop, counts);
      return counts;
    case VectorLevel::Avx2:
      CountLineEndsAvx2(at, stop, counts);
      return counts;
    case VectorLevel::Sse2:
      CountLineEndsSse2(at, stop, counts);
      return counts;
#endif
    default:
      CountLineEndsPortable(at, stop, false, counts);
      return counts;
  }
}

const char* FindCandidate(const Prefilter& prefilter, const char* begin, const char* limit) {
  const auto* at = reinterpret_cast<const unsigned char*>(begin);
  const auto* stop = reinterpret_cast<const unsigned char*>(limit);
  if (at >= stop)
    return limit;
  switch (ActiveVectorLevel()) {
#ifdef SIEVIX_X86
    case VectorLevel::Avx512:
      return FindCandidateAvx512(prefilter, at, stop);
    case VectorLevel::Avx2:
      return FindCandidateAvx2(prefilter, at, stop);
    case VectorLevel::Sse2:
      return FindCandidateSse2(prefilter, at, stop);
#endif
    default:
      return FindCandidatePortable(prefilter, at, stop);
  }
}

}  // namespace sievix::filter
