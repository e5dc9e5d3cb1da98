#include "search/byte_search.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace sievix::filter {

namespace {

// How often a byte turns up in ordinary text and logs, roughly: lower is rarer. For searches
// that have no sample of their own input.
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

// One needle position as the prefilter would test it.
struct Position {
  std::size_t offset;
  unsigned char value, mask;
  std::uint64_t count;  // of the bytes it lets through, in the sample or the guess
};

// The positions the prefilter can test: all bytes that match there must satisfy
// (byte | mask) == value.
std::vector<Position> TestablePositions(const std::string& needle,
                                        const ByteSearcher::ByteTable* foldTable,
                                        const InputSample* sample) {
  const auto countOf = [sample](unsigned char byte) -> std::uint64_t {
    return sample != nullptr ? sample->byteCounts[byte] : GuessedCount(byte);
  };
  std::vector<Position> positions;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    const auto wanted = static_cast<unsigned char>(needle[i]);
    Position position{i, wanted, 0, countOf(wanted)};
    if (foldTable != nullptr) {
      int matching = 0, others = 0;
      for (int byte = 0; byte < 256; ++byte) {
        if ((*foldTable)[byte] != wanted)
          continue;
        ++matching;
        if ((byte | 0x20) != (wanted | 0x20))
          ++others;
      }
      if (others > 0 || matching == 0)
        continue;  // not expressible with one mask
      if (matching > 1) {
        position.mask = 0x20;
        position.value = wanted | 0x20;
        position.count = countOf(wanted | 0x20) + countOf(wanted & ~0x20);
      }
    }
    positions.push_back(position);
  }
  return positions;
}

Prefilter PrefilterOf(const Position& first, const Position& second) {
  return {first.offset, second.offset, first.value, first.mask, second.value, second.mask};
}

// The candidates the prefilter finds in the sample, counting no further than stopAt.
std::uint64_t CandidatesIn(const InputSample& sample, std::size_t needleSize,
                           const Prefilter& prefilter, std::uint64_t stopAt) {
  if (static_cast<std::size_t>(sample.end - sample.begin) < needleSize)
    return 0;
  return CountCandidates(prefilter, sample.begin, sample.end - needleSize + 1, stopAt);
}

}  // namespace

InputSample::InputSample(const char* first, const char* last)
    : begin(first), end(last), byteCounts{} {
  // Four tables, so that runs of one byte do not wait on one counter.
  std::array<std::array<std::uint32_t, 256>, 4> partial{};
  const auto* at = reinterpret_cast<const unsigned char*>(first);
  const auto* stop = reinterpret_cast<const unsigned char*>(last);
  for (; stop - at >= 4; at += 4) {
    ++partial[0][at[0]];
    ++partial[1][at[1]];
    ++partial[2][at[2]];
    ++partial[3][at[3]];
  }
  for (; at < stop; ++at)
    ++partial[0][*at];
  for (const auto& table : partial)
    for (std::size_t byte = 0; byte < byteCounts.size(); ++byte)
      byteCounts[byte] += table[byte];
}

ByteSearcher::ByteSearcher(std::string needle, const ByteTable* foldTable,
                           const InputSample* sample)
    : needle_(std::move(needle)), foldTable_(foldTable) {
  plan_.bytes = reinterpret_cast<const unsigned char*>(needle_.data());
  plan_.size = needle_.size();
  plan_.foldTable = foldTable_ != nullptr ? foldTable_->data() : nullptr;
  plan_.twoWay = PlanTwoWay(plan_.bytes, plan_.size, plan_.foldTable);
  std::vector<Position> positions = TestablePositions(needle_, foldTable_, sample);
  plan_.prefiltered = !positions.empty();
  if (positions.empty())
    return;
  // The rarest few single bytes; later ones first among equals, so that a candidate is more
  // often turned down far from its start.
  std::stable_sort(positions.begin(), positions.end(),
                   [](const Position& a, const Position& b) { return a.count < b.count; });
  constexpr std::size_t kConsidered = 5;
  positions.resize(std::min(positions.size(), kConsidered));
  if (positions.size() == 1 || sample == nullptr) {
    const Position& second = positions.size() > 1 ? positions[1] : positions[0];
    plan_.prefilter = PrefilterOf(positions[0], second);
    commonness_ = positions[0].count;
    return;
  }
  // Bytes that are rare one by one can still come together often ("rr" far less than r and
  // r): of the pairs among them, the one that stops least often in the sample wins.
  for (std::size_t i = 0; i < positions.size(); ++i) {
    for (std::size_t j = i + 1; j < positions.size(); ++j) {
      const Prefilter prefilter = PrefilterOf(positions[i], positions[j]);
      const std::uint64_t count = CandidatesIn(*sample, needle_.size(), prefilter, commonness_);
      if (count < commonness_) {
        commonness_ = count;
        plan_.prefilter = prefilter;
      }
    }
  }
}

bool ByteSearcher::Equals(const char* text, std::size_t size) const {
  if (size != needle_.size())
    return false;
  if (foldTable_ == nullptr)
    return std::memcmp(text, needle_.data(), size) == 0;
  for (std::size_t i = 0; i < size; ++i)
    if ((*foldTable_)[static_cast<unsigned char>(text[i])] != plan_.bytes[i])
      return false;
  return true;
}

void ByteSearcher::FindAll(const char* begin, const char* end,
                           std::vector<const char*>& occurrences, Reporting reporting) const {
  if (!needle_.empty())
    FindEveryOccurrence(plan_, begin, end, occurrences, reporting);
}

LineEndCounts ByteSearcher::CountLineEndsAndFindAll(const char* begin, const char* end,
                                                    char terminator, bool countPairs,
                                                    std::vector<const char*>& occurrences,
                                                    Reporting reporting) const {
  if (needle_.empty())
    return CountLineEnds(begin, end, terminator);
  return CountLineEndsAndFind(plan_, begin, end, terminator, countPairs, occurrences, reporting);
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
  return FindOccurrence(plan_, begin, end);
}

}  // namespace sievix::filter
