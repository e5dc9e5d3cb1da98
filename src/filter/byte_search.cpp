#include "filter/byte_search.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sievix::filter {

namespace {

// How often a byte turns up in ordinary text and logs, roughly: lower is rarer.
int Commonness(unsigned char byte) {
  if (byte == ' ')
    return 100;
  if (std::strchr("etaoinsrhl", byte) != nullptr && byte != 0)
    return 90;
  if (std::strchr("dcumfpgwybvk", byte) != nullptr && byte != 0)
    return 70;
  if (byte >= '0' && byte <= '9')
    return 65;
  if (std::strchr(":.,-/=_\t", byte) != nullptr && byte != 0)
    return 60;
  if (byte >= 'a' && byte <= 'z')
    return 40;
  if (byte >= 'A' && byte <= 'Z')
    return 35;
  if (byte >= 0x80)
    return 20;
  return 30;
}

}  // namespace

ByteSearcher::ByteSearcher(std::string needle, const ByteTable* foldTable)
    : needle_(std::move(needle)), foldTable_(foldTable) {
  // For each position, the bytes that match there must all satisfy (byte | mask) == value.
  struct Candidate {
    std::size_t position;
    unsigned char value, mask;
    int commonness;
  };
  Candidate best{0, 0, 0, 1000}, next{0, 0, 0, 1000};
  for (std::size_t i = 0; i < needle_.size(); ++i) {
    const auto wanted = static_cast<unsigned char>(needle_[i]);
    unsigned char value = wanted, mask = 0;
    int commonness = Commonness(wanted);
    if (foldTable_ != nullptr) {
      int matching = 0, others = 0;
      for (int byte = 0; byte < 256; ++byte) {
        if ((*foldTable_)[byte] != wanted)
          continue;
        ++matching;
        if ((byte | 0x20) != (wanted | 0x20))
          ++others;
      }
      if (others > 0 || matching == 0)
        continue;  // not expressible with one mask
      if (matching > 1) {
        mask = 0x20;
        value = wanted | 0x20;
        commonness = std::max(Commonness(wanted), Commonness(wanted | 0x20));
      }
    }
    const Candidate candidate{i, value, mask, commonness};
    if (candidate.commonness < best.commonness) {
      next = best;
      best = candidate;
    } else if (candidate.commonness < next.commonness) {
      next = candidate;
    }
  }
  if (best.commonness == 1000)
    return;
  if (next.commonness == 1000)
    next = best;
  if (next.position < best.position)
    std::swap(best, next);
  usable_ = true;
  first_ = best.position;
  firstValue_ = best.value;
  firstMask_ = best.mask;
  second_ = next.position;
  secondValue_ = next.value;
  secondMask_ = next.mask;
}

bool ByteSearcher::MatchesAt(const unsigned char* at) const {
  if (foldTable_ == nullptr)
    return std::memcmp(at, needle_.data(), needle_.size()) == 0;
  const auto* wanted = reinterpret_cast<const unsigned char*>(needle_.data());
  for (std::size_t i = 0; i < needle_.size(); ++i)
    if ((*foldTable_)[at[i]] != wanted[i])
      return false;
  return true;
}

bool ByteSearcher::Equals(const char* text, std::size_t size) const {
  return size == needle_.size() && MatchesAt(reinterpret_cast<const unsigned char*>(text));
}

const char* ByteSearcher::FindScalar(const char* begin, const char* end) const {
  const std::size_t size = needle_.size();
  for (const char* at = begin; static_cast<std::size_t>(end - at) >= size; ++at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    if (usable_ && ((bytes[first_] | firstMask_) != firstValue_ ||
                    (bytes[second_] | secondMask_) != secondValue_))
      continue;
    if (MatchesAt(bytes))
      return at;
  }
  return end;
}

const char* ByteSearcher::Find(const char* begin, const char* end) const {
  const std::size_t size = needle_.size();
  if (size == 0)
    return begin;
  if (static_cast<std::size_t>(end - begin) < size)
    return end;
  if (size == 1 && foldTable_ == nullptr) {
    const void* found = std::memchr(begin, needle_[0], static_cast<std::size_t>(end - begin));
    return found != nullptr ? static_cast<const char*>(found) : end;
  }
#if defined(__SSE2__)
  if (usable_) {
    const __m128i firstValue = _mm_set1_epi8(static_cast<char>(firstValue_));
    const __m128i firstMask = _mm_set1_epi8(static_cast<char>(firstMask_));
    const __m128i secondValue = _mm_set1_epi8(static_cast<char>(secondValue_));
    const __m128i secondMask = _mm_set1_epi8(static_cast<char>(secondMask_));
    // Candidate starts at, at + 1, ..., at + 15 all need the whole needle inside the block.
    const char* at = begin;
    for (; static_cast<std::size_t>(end - at) >= size + 15; at += 16) {
      const __m128i firstBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + first_));
      const __m128i secondBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + second_));
      const __m128i hits =
          _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(firstBytes, firstMask), firstValue),
                        _mm_cmpeq_epi8(_mm_or_si128(secondBytes, secondMask), secondValue));
      auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
      while (bits != 0) {
        const char* candidate = at + __builtin_ctz(bits);
        if (MatchesAt(reinterpret_cast<const unsigned char*>(candidate)))
          return candidate;
        bits &= bits - 1;
      }
    }
    return FindScalar(at, end);
  }
#endif
  return FindScalar(begin, end);
}

}  // namespace sievix::filter
