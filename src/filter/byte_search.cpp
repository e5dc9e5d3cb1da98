#include "filter/byte_search.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sievix::filter {

namespace {

// How often a byte turns up in ordinary text and logs, roughly: lower is rarer. For searches
// that have no counts of their own input.
std::uint32_t GuessedCount(unsigned char byte) {
  if (byte == ' ')
    return 100;
  if (byte != 0 && std::strchr("etaoinsrhl", byte) != nullptr)
    return 90;
  if (byte != 0 && std::strchr("dcumfpgwybvk", byte) != nullptr)
    return 70;
  if (byte >= '0' && byte <= '9')
    return 65;
  if (byte != 0 && std::strchr(":.,-/=_\t", byte) != nullptr)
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

ByteCounts CountBytes(const char* begin, const char* end) {
  // Four tables, so that runs of one byte do not wait on one counter.
  std::array<ByteCounts, 4> partial{};
  const auto* at = reinterpret_cast<const unsigned char*>(begin);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
  for (; stop - at >= 4; at += 4) {
    ++partial[0][at[0]];
    ++partial[1][at[1]];
    ++partial[2][at[2]];
    ++partial[3][at[3]];
  }
  for (; at < stop; ++at)
    ++partial[0][*at];
  ByteCounts counts{};
  for (const ByteCounts& table : partial)
    for (std::size_t byte = 0; byte < counts.size(); ++byte)
      counts[byte] += table[byte];
  return counts;
}

ByteSearcher::ByteSearcher(std::string needle, const ByteTable* foldTable, const ByteCounts* counts)
    : needle_(std::move(needle)), foldTable_(foldTable) {
  const auto countOf = [counts](unsigned char byte) -> std::uint64_t {
    return counts != nullptr ? (*counts)[byte] : GuessedCount(byte);
  };
  // For each position, the bytes that match there must all satisfy (byte | mask) == value;
  // the prefilter takes the two positions whose accepted bytes are the rarest.
  struct Candidate {
    std::size_t position;
    unsigned char value, mask;
    std::uint64_t count;
  };
  constexpr std::uint64_t kNone = UINT64_MAX;
  Candidate best{0, 0, 0, kNone}, next{0, 0, 0, kNone};
  for (std::size_t i = 0; i < needle_.size(); ++i) {
    const auto wanted = static_cast<unsigned char>(needle_[i]);
    unsigned char value = wanted, mask = 0;
    std::uint64_t count = countOf(wanted);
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
        count = countOf(wanted | 0x20) + countOf(wanted & ~0x20);
      }
    }
    // Ties go to the later byte: an occurrence is then more often rejected far from its start.
    const Candidate candidate{i, value, mask, count};
    if (candidate.count <= best.count) {
      if (best.count != kNone && best.position != candidate.position)
        next = best;
      best = candidate;
    } else if (candidate.count <= next.count) {
      next = candidate;
    }
  }
  if (best.count == kNone)
    return;
  if (next.count == kNone)
    next = best;
  usable_ = true;
  commonness_ = best.count;
  prefilter_ = {best.position, next.position, best.value, best.mask, next.value, next.mask};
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
  const char* limit = end - size + 1;
  for (const char* at = begin; at < limit; ++at) {
    if (usable_) {
      at = FindCandidate(prefilter_, at, limit);
      if (at == limit)
        break;
    }
    if (MatchesAt(reinterpret_cast<const unsigned char*>(at)))
      return at;
  }
  return end;
}

}  // namespace sievix::filter
