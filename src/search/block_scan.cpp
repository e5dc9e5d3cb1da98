#include "search/block_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SIEVIX_X86 1
#endif

namespace sievix::filter {

namespace {

using Byte = unsigned char;

// ---- byte by byte: the portable level, and what the vector loops leave ---------------------

// Adds [at, stop) to counts, looking as far as end for the LF of a CR LF pair, which counts where
// its CR lies (and only if countPairs).
void CountLineEndsOneByOne(const Byte* at, const Byte* stop, const Byte* end, Byte terminator,
                           LineEndCounts& counts, bool countPairs = true) {
  Byte high = 0;
  for (; at < stop; ++at) {
    high |= *at;
    counts.terminators += *at == terminator ? 1 : 0;
    counts.crLfPairs += countPairs && *at == '\r' && at + 1 < end && at[1] == '\n' ? 1 : 0;
  }
  counts.nonAscii = counts.nonAscii || high >= 0x80;
}

bool IsCandidate(const Prefilter& p, const Byte* at) {
  return (at[p.firstOffset] | p.firstMask) == p.firstValue &&
         (at[p.secondOffset] | p.secondMask) == p.secondValue;
}

// The bits of the candidate starts in [at, stop), fewer than 64 bytes: bit i for at + i.
std::uint64_t CandidateBitsOneByOne(const Prefilter& p, const Byte* at, const Byte* stop) {
  std::uint64_t bits = 0;
  for (const Byte* start = at; start < stop; ++start)
    bits |= IsCandidate(p, start) ? std::uint64_t{1} << (start - at) : 0;
  return bits;
}

// A vector that lies across two lines of the processor's cache takes two reads of them; over
// memory that is not in the cache (a mapped file, whose blocks begin wherever a line does) that
// slows a scan by a tenth. So a long range is taken byte by byte up to the next cache line, and
// the vector loops go on from there.
constexpr std::size_t kCacheLine = 64;
constexpr std::size_t kAlignedFrom = 4096;  // below it, the bytes before would cost more

// Where the vector loops go on from in a range of length bytes from at: the next cache line
// if it is long, else at.
const Byte* LineAligned(const Byte* at, std::size_t length) {
  if (length < kAlignedFrom)
    return at;
  const std::size_t past = reinterpret_cast<std::uintptr_t>(at) % kCacheLine;
  return past == 0 ? at : at + (kCacheLine - past);
}

// A long needle that only the ASCII letters are upper-cased for, eight bytes at a time.
[[gnu::noinline]] bool MatchesUpperCasedAt(const Needle& needle, const Byte* at) {
  return two_way::FirstDifference(needle.bytes, at, 0, needle.size, two_way::AsciiUpperCase{}) ==
         needle.size;
}

inline bool MatchesAt(const Needle& needle, const Byte* at) {
  if (needle.foldTable == nullptr)
    return std::memcmp(at, needle.bytes, needle.size) == 0;
  if (needle.size >= 16 && needle.twoWay.mapping == TwoWayMapping::AsciiUpperCase)
    return MatchesUpperCasedAt(needle, at);
  for (std::size_t i = 0; i < needle.size; ++i)
    if (needle.foldTable[at[i]] != needle.bytes[i])
      return false;
  return true;
}

// ---- the vector loops, one set per instruction set --------------------------------------

// The processor's prefetchers follow a stream of reads only within a 4 KiB page, so a scan of
// memory that is not in its caches (a mapped file) would wait at every page for the page's first
// lines. The loops ask for each line a page before they read it, which keeps the next page coming.
constexpr std::size_t kPrefetchDistance = 4096;

inline void PrefetchAhead(const Byte* at, const Byte* end) {
  if (static_cast<std::size_t>(end - at) > kPrefetchDistance)
    __builtin_prefetch(at + kPrefetchDistance);
}

// The candidates a vector loop found at one position: bit i stands for a start at at + i.
// The loops only collect them, so that no call inside them makes the compiler give up the
// registers that hold their constants; the candidates are verified afterwards.
struct CandidateGroup {
  const Byte* at;
  std::uint64_t bits;
};
constexpr std::size_t kGroups = 64;  // collected before they are verified
// How far ahead occurrences must be wanted from for a search to count the line ends before there
// on their own.
constexpr std::ptrdiff_t kCountAloneFrom = 4096;

// One instruction set's loops (block_scan_kernels.h says what each does).
struct VectorLoops {
  using CountLineEnds = const Byte* (*)(const Byte*, const Byte*, Byte, LineEndCounts&);
  using Candidates = const Byte* (*)(const Prefilter&, const Byte*, const Byte*, CandidateGroup*,
                                     std::size_t, std::size_t&);
  using CountAndCandidates = const Byte* (*)(const Prefilter&, std::size_t, const Byte*,
                                             const Byte*, Byte, LineEndCounts&, CandidateGroup*,
                                             std::size_t&);
  CountLineEnds countLineEnds;
  Candidates candidates;
  CountAndCandidates countAndCandidates;       // CR LF pairs not counted
  CountAndCandidates countPairsAndCandidates;  // CR LF pairs counted
};

#ifdef SIEVIX_X86

// Each Vector below is one width's handful of operations. A Mask holds one flag per byte.

namespace sse2 {
#define SIEVIX_KERNEL __attribute__((target("sse2")))
#define SIEVIX_OPERATION __attribute__((target("sse2"), always_inline)) static
struct Vector {
  using Lanes = __m128i;
  using Mask = __m128i;
  static constexpr std::size_t kWidth = 16;
  SIEVIX_OPERATION Lanes Load(const Byte* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  SIEVIX_OPERATION Lanes Splat(Byte byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  SIEVIX_OPERATION Lanes Or(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
  SIEVIX_OPERATION Mask Equal(Lanes a, Lanes b) { return _mm_cmpeq_epi8(a, b); }
  SIEVIX_OPERATION Mask Both(Mask a, Mask b) { return _mm_and_si128(a, b); }
  SIEVIX_OPERATION std::uint64_t Bits(Mask mask) {
    return static_cast<unsigned>(_mm_movemask_epi8(mask));
  }
  // Without the popcnt instruction the compiler would call a library function here, and a
  // call in the loop costs the registers that hold its constants: 16 bits added up in place.
  SIEVIX_OPERATION std::size_t Count(Mask mask) {
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(mask));
    bits -= (bits >> 1) & 0x5555U;
    bits = (bits & 0x3333U) + ((bits >> 2) & 0x3333U);
    bits = (bits + (bits >> 4)) & 0x0F0FU;
    return (bits + (bits >> 8)) & 0x1FU;
  }
  SIEVIX_OPERATION bool AnyHigh(Lanes lanes) { return _mm_movemask_epi8(lanes) != 0; }
};
#include "search/block_scan_kernels.h"
#undef SIEVIX_OPERATION
#undef SIEVIX_KERNEL
}  // namespace sse2

namespace avx2 {
#define SIEVIX_KERNEL __attribute__((target("avx2,popcnt")))
#define SIEVIX_OPERATION __attribute__((target("avx2,popcnt"), always_inline)) static
struct Vector {
  using Lanes = __m256i;
  using Mask = __m256i;
  static constexpr std::size_t kWidth = 32;
  SIEVIX_OPERATION Lanes Load(const Byte* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  SIEVIX_OPERATION Lanes Splat(Byte byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
  SIEVIX_OPERATION Lanes Or(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
  SIEVIX_OPERATION Mask Equal(Lanes a, Lanes b) { return _mm256_cmpeq_epi8(a, b); }
  SIEVIX_OPERATION Mask Both(Mask a, Mask b) { return _mm256_and_si256(a, b); }
  SIEVIX_OPERATION std::uint64_t Bits(Mask mask) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(mask));
  }
  SIEVIX_OPERATION std::size_t Count(Mask mask) {
    return static_cast<std::size_t>(
        _mm_popcnt_u32(static_cast<std::uint32_t>(_mm256_movemask_epi8(mask))));
  }
  SIEVIX_OPERATION bool AnyHigh(Lanes lanes) { return _mm256_movemask_epi8(lanes) != 0; }
};
#include "search/block_scan_kernels.h"
#undef SIEVIX_OPERATION
#undef SIEVIX_KERNEL
}  // namespace avx2

namespace avx512 {
#define SIEVIX_KERNEL __attribute__((target("avx512f,avx512bw,popcnt")))
#define SIEVIX_OPERATION __attribute__((target("avx512f,avx512bw,popcnt"), always_inline)) static
struct Vector {
  using Lanes = __m512i;
  using Mask = __mmask64;
  static constexpr std::size_t kWidth = 64;
  SIEVIX_OPERATION Lanes Load(const Byte* at) { return _mm512_loadu_si512(at); }
  SIEVIX_OPERATION Lanes Splat(Byte byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
  SIEVIX_OPERATION Lanes Or(Lanes a, Lanes b) { return _mm512_or_si512(a, b); }
  SIEVIX_OPERATION Mask Equal(Lanes a, Lanes b) { return _mm512_cmpeq_epi8_mask(a, b); }
  SIEVIX_OPERATION Mask Both(Mask a, Mask b) { return a & b; }
  SIEVIX_OPERATION std::uint64_t Bits(Mask mask) { return mask; }
  SIEVIX_OPERATION std::size_t Count(Mask mask) {
    return static_cast<std::size_t>(_mm_popcnt_u64(mask));
  }
  SIEVIX_OPERATION bool AnyHigh(Lanes lanes) { return _mm512_movepi8_mask(lanes) != 0; }
};
#include "search/block_scan_kernels.h"
#undef SIEVIX_OPERATION
#undef SIEVIX_KERNEL
}  // namespace avx512

#endif  // SIEVIX_X86

// The loops a level runs, widest first: the SSE2 loop after a wider one takes what it leaves
// (fewer bytes than its width), and the byte-by-byte code the rest.
std::array<const VectorLoops*, 2> LoopsAt(VectorLevel level) {
  switch (std::min(level, ProcessorVectorLevel())) {
#ifdef SIEVIX_X86
    case VectorLevel::Avx512:
      return {&avx512::kLoops, &sse2::kLoops};
    case VectorLevel::Avx2:
      return {&avx2::kLoops, &sse2::kLoops};
    case VectorLevel::Sse2:
      return {&sse2::kLoops, nullptr};
#endif
    default:
      return {nullptr, nullptr};
  }
}

const Byte* CountLineEndsAt(VectorLevel level, const Byte* at, const Byte* end, Byte terminator,
                            LineEndCounts& counts) {
  const std::array<const VectorLoops*, 2> levels = LoopsAt(level);
  if (levels[0] == nullptr)
    return at;
  const Byte* aligned = LineAligned(at, static_cast<std::size_t>(end - at));
  CountLineEndsOneByOne(at, aligned, end, terminator, counts);
  at = aligned;
  for (const VectorLoops* loops : levels)
    if (loops != nullptr)
      at = loops->countLineEnds(at, end, terminator, counts);
  return at;
}

// Collects a group of the candidates before the first vector, if any.
void CandidatesBefore(const Prefilter& p, const Byte* at, const Byte* aligned,
                      CandidateGroup* groups, std::size_t capacity, std::size_t& found) {
  if (found >= capacity)
    return;
  if (const std::uint64_t bits = CandidateBitsOneByOne(p, at, aligned))
    groups[found++] = {at, bits};
}

const Byte* Candidates(VectorLevel level, const Prefilter& p, const Byte* at, const Byte* limit,
                       CandidateGroup* groups, std::size_t capacity, std::size_t& found) {
  const std::array<const VectorLoops*, 2> levels = LoopsAt(level);
  if (levels[0] == nullptr || found >= capacity)
    return at;
  const Byte* aligned = LineAligned(at, static_cast<std::size_t>(limit - at));
  CandidatesBefore(p, at, aligned, groups, capacity, found);
  at = aligned;
  for (const VectorLoops* loops : levels)
    if (loops != nullptr)
      at = loops->candidates(p, at, limit, groups, capacity, found);
  return at;
}

// Collects candidates from at and counts the line ends of [at + p.firstOffset, returned +
// p.firstOffset), as the loops do (block_scan_kernels.h).
const Byte* CountAndCandidates(VectorLevel level, bool countPairs, const Prefilter& p,
                               std::size_t needleSize, const Byte* at, const Byte* end,
                               Byte terminator, LineEndCounts& counts, CandidateGroup* groups,
                               std::size_t& found) {
  const std::array<const VectorLoops*, 2> levels = LoopsAt(level);
  if (levels[0] == nullptr || found >= kGroups)
    return at;
  // The vectors the loops read first, and count, are those at the first offset: those go from
  // a cache line. The candidates before must begin before the last start of the needle.
  const auto length = static_cast<std::size_t>(end - at);
  const std::size_t shift = p.firstOffset;
  const Byte* aligned =
      length > needleSize ? LineAligned(at + shift, length - needleSize) - shift : at;
  CountLineEndsOneByOne(at + shift, aligned + shift, end, terminator, counts, countPairs);
  CandidatesBefore(p, at, aligned, groups, kGroups, found);
  at = aligned;
  for (const VectorLoops* loops : levels) {
    if (loops == nullptr)
      continue;
    at = (countPairs ? loops->countPairsAndCandidates : loops->countAndCandidates)(
        p, needleSize, at, end, terminator, counts, groups, found);
  }
  return at;
}

// ---- verifying candidates ------------------------------------------------------------------

// Calls take(start) for every candidate start collected, in order, until it answers true;
// that start, or nullptr.
template <typename Take>
const Byte* EachCandidate(const CandidateGroup* groups, std::size_t found, Take take) {
  for (std::size_t i = 0; i < found; ++i) {
    for (std::uint64_t bits = groups[i].bits; bits != 0; bits &= bits - 1) {
      const Byte* start = groups[i].at + __builtin_ctzll(bits);
      if (take(start))
        return start;
    }
  }
  return nullptr;
}

// Comparing candidates in full one by one costs up to the needle's size each. Where nearly every
// position is a candidate of a long needle (lines of "a" searched for more "a"s), that would be
// quadratic; so the cost is counted, and once it passes a few comparisons per byte passed the
// search hands the rest over to the Two-Way, which is linear whatever the text.
class Verifier {
 public:
  Verifier(const Needle& needle, const Byte* begin) : needle_(needle), begin_(begin) {}

  // Whether comparing at start still pays: always for a needle of a few bytes, which costs no
  // more than those few for each byte passed.
  bool Pays(const Byte* start) const {
    return needle_.size <= kPerByte ||
           spent_ <= kPerByte * static_cast<std::size_t>(start - begin_);
  }

  bool Matches(const Byte* start) {
    spent_ += needle_.size;
    return MatchesAt(needle_, start);
  }

 private:
  static constexpr std::size_t kPerByte = 8;
  const Needle& needle_;
  const Byte* begin_;
  std::size_t spent_ = 0;
};

// Where the occurrences a search reports go, and which: see Reporting.
class Reported {
 public:
  Reported(std::vector<const char*>& occurrences, Reporting reporting, const Byte* begin,
           const Byte* end)
      : occurrences_(occurrences),
        firstOfLine_(reporting.firstOfLine),
        terminator_(reporting.terminator),
        begin_(begin),
        end_(end),
        from_(begin) {}

  // Where occurrences are still wanted from: what lies before it is passed over.
  const Byte* const& From() const { return from_; }

  // Whether only the first of each line is wanted; then the needle holds no line end.
  bool FirstOfLine() const { return firstOfLine_; }
  Byte Terminator() const { return terminator_; }

  // Takes the occurrence at start; returns where the search goes on. nextLine: where the line
  // after start's begins, when the caller knows it already.
  const Byte* Add(const Byte* start, const Byte* nextLine = nullptr) {
    occurrences_.push_back(reinterpret_cast<const char*>(start));
    const bool inCrLf = *start == '\n' && start > begin_ && start[-1] == '\r';
    if (!firstOfLine_ || inCrLf) {
      from_ = start + 1;
    } else if (nextLine != nullptr) {
      from_ = nextLine;
    } else {
      // Each byte is passed over once: the search goes on after it.
      const void* lineEnd = std::memchr(start, terminator_, static_cast<std::size_t>(end_ - start));
      from_ = lineEnd != nullptr ? static_cast<const Byte*>(lineEnd) + 1 : end_;
    }
    return from_;
  }

 private:
  std::vector<const char*>& occurrences_;
  bool firstOfLine_;
  Byte terminator_;
  const Byte* begin_;
  const Byte* end_;
  const Byte* from_;
};

const Byte* FirstByTwoWay(const Needle& needle, const Byte* begin, const Byte* end) {
  return FindEveryTwoWay(needle.bytes, needle.size, needle.twoWay, needle.foldTable, begin, end,
                         [](const Byte*) -> const Byte* { return nullptr; });
}

void EveryByTwoWay(const Needle& needle, const Byte* begin, const Byte* end, Reported& reported) {
  begin = std::max(begin, reported.From());
  // A needle that holds no line end lies within one line. A long one is searched line by line,
  // lines too short to hold it passed over at the speed of memchr (lines of 49,999 "a" searched
  // for 50,000 of them); a short one gains nothing from that over the Two-Way's own shifts.
  constexpr std::size_t kLineByLineFrom = 64;
  if (!reported.FirstOfLine() || needle.size < kLineByLineFrom) {
    FindEveryTwoWay(needle.bytes, needle.size, needle.twoWay, needle.foldTable, begin, end,
                    [&reported](const Byte* start) { return reported.Add(start); });
    return;
  }
  while (begin < end) {
    const void* found =
        std::memchr(begin, reported.Terminator(), static_cast<std::size_t>(end - begin));
    const Byte* lineEnd = found != nullptr ? static_cast<const Byte*>(found) : end;
    const Byte* nextLine = found != nullptr ? lineEnd + 1 : nullptr;  // else Add looks on
    if (static_cast<std::size_t>(lineEnd - begin) >= needle.size)
      FindEveryTwoWay(
          needle.bytes, needle.size, needle.twoWay, needle.foldTable, begin, lineEnd,
          [&reported, nextLine](const Byte* start) { return reported.Add(start, nextLine); });
    if (found == nullptr)
      return;
    begin = std::max(lineEnd + 1, reported.From());
  }
}

// Verifies the candidates collected and reports the occurrences among them; returns the start
// where verifying stopped paying, for the Two-Way to go on from, or nullptr.
const Byte* VerifyCandidates(const CandidateGroup* groups, std::size_t found, Verifier& verifier,
                             Reported& reported) {
  const Byte* from = reported.From();
  // The bits of the group at `at` that stand for starts at or after from.
  const auto wanted = [&from](const Byte* at) {
    const auto passed = from > at ? static_cast<std::size_t>(from - at) : 0;
    return passed >= 64 ? 0 : ~std::uint64_t{0} << passed;
  };
  for (std::size_t i = 0; i < found; ++i) {
    const Byte* at = groups[i].at;
    for (std::uint64_t bits = groups[i].bits & wanted(at); bits != 0;) {
      const Byte* start = at + __builtin_ctzll(bits);
      bits &= bits - 1;
      if (!verifier.Pays(start))
        return start;
      if (verifier.Matches(start)) {
        from = reported.Add(start);
        bits &= wanted(at);
      }
    }
  }
  return nullptr;
}

// Every occurrence wanted in [begin, end), from the vector loops' candidates while verifying
// them pays, by the Two-Way after.
void FindEvery(VectorLevel level, const Needle& needle, const Byte* at, const Byte* end,
               Reported& reported) {
  if (static_cast<std::size_t>(end - at) < needle.size)
    return;
  if (!needle.prefiltered)
    return EveryByTwoWay(needle, at, end, reported);
  const Byte* limit = end - needle.size + 1;
  Verifier verifier(needle, at);
  for (;;) {
    CandidateGroup groups[kGroups];
    std::size_t found = 0;
    at = Candidates(level, needle.prefilter, at, limit, groups, kGroups, found);
    if (const Byte* handOver = VerifyCandidates(groups, found, verifier, reported))
      return EveryByTwoWay(needle, handOver, end, reported);
    if (found < kGroups)
      break;
    at = std::min(std::max(at, reported.From()), limit);  // past the rest of a line that held one
  }
  for (at = std::max(at, reported.From()); at < limit; at = std::max(at + 1, reported.From())) {
    if (!IsCandidate(needle.prefilter, at))
      continue;
    if (!verifier.Pays(at))
      return EveryByTwoWay(needle, at, end, reported);
    if (verifier.Matches(at))
      reported.Add(at);
  }
}

// Adds the line ends of [at, to) to counts, looking as far as end for the LF of a CR LF; CR LF
// pairs only if countPairs.
void CountLineEndsAlone(VectorLevel level, const Byte* at, const Byte* to, const Byte* end,
                        Byte terminator, bool countPairs, LineEndCounts& counts) {
  const std::size_t pairsBefore = counts.crLfPairs;
  CountLineEndsOneByOne(CountLineEndsAt(level, at, to, terminator, counts), to, end, terminator,
                        counts);
  if (!countPairs)
    counts.crLfPairs = pairsBefore;
}

}  // namespace

LineEndCounts CountLineEnds(const char* begin, const char* end, char terminator,
                            VectorLevel level) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(end);
  LineEndCounts counts;
  CountLineEndsAlone(level, at, stop, stop, static_cast<Byte>(terminator), true, counts);
  return counts;
}

const char* FindCandidate(const Prefilter& prefilter, const char* begin, const char* limit,
                          VectorLevel level) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(limit);
  CandidateGroup group;
  std::size_t found = 0;
  at = Candidates(level, prefilter, at, stop, &group, 1, found);
  if (found > 0)
    return reinterpret_cast<const char*>(group.at + __builtin_ctzll(group.bits));
  for (; at < stop; ++at)
    if (IsCandidate(prefilter, at))
      return reinterpret_cast<const char*>(at);
  return limit;
}

std::size_t CountCandidates(const Prefilter& prefilter, const char* begin, const char* limit,
                            std::size_t stopAt, VectorLevel level) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(limit);
  std::size_t count = 0;
  while (count < stopAt) {
    CandidateGroup groups[kGroups];
    std::size_t found = 0;
    at = Candidates(level, prefilter, at, stop, groups, kGroups, found);
    EachCandidate(groups, found, [&count](const Byte*) { return ++count, false; });
    if (found < kGroups)
      break;
  }
  for (; at < stop && count < stopAt; ++at)
    count += IsCandidate(prefilter, at) ? 1 : 0;
  return count;
}

const char* FindOccurrence(const Needle& needle, const char* begin, const char* end,
                           VectorLevel level) {
  if (static_cast<std::size_t>(end - begin) < needle.size)
    return end;
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(end);
  if (!needle.prefiltered) {
    const Byte* found = FirstByTwoWay(needle, at, stop);
    return found != nullptr ? reinterpret_cast<const char*>(found) : end;
  }
  const Byte* limit = stop - needle.size + 1;
  Verifier verifier(needle, at);
  const Byte* handOver = nullptr;
  const auto matches = [&](const Byte* start) {
    if (!verifier.Pays(start))
      return handOver = start, true;
    return verifier.Matches(start);
  };
  const auto answer = [&](const Byte* start) {
    if (start == handOver)
      start = FirstByTwoWay(needle, start, stop);
    return start != nullptr ? reinterpret_cast<const char*>(start) : end;
  };
  // Few groups at first, so that a near occurrence does not cost a long look past it; more
  // while none turns up.
  for (std::size_t capacity = 2;; capacity = std::min(2 * capacity, kGroups)) {
    CandidateGroup groups[kGroups];
    std::size_t found = 0;
    const Byte* reached = Candidates(level, needle.prefilter, at, limit, groups, capacity, found);
    if (const Byte* match = EachCandidate(groups, found, matches))
      return answer(match);
    if (found < capacity) {  // the vectors stopped near the limit: the rest one by one
      for (at = reached; at < limit; ++at)
        if (IsCandidate(needle.prefilter, at) && matches(at))
          return answer(at);
      return end;
    }
    at = reached;
  }
}

void FindEveryOccurrence(const Needle& needle, const char* begin, const char* end,
                         std::vector<const char*>& occurrences, Reporting reporting,
                         VectorLevel level) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(end);
  Reported reported(occurrences, reporting, at, stop);
  FindEvery(level, needle, at, stop, reported);
}

LineEndCounts CountLineEndsAndFind(const Needle& needle, const char* begin, const char* end,
                                   char terminator, bool countPairs,
                                   std::vector<const char*>& occurrences, Reporting reporting,
                                   VectorLevel level) {
  const auto* at = reinterpret_cast<const Byte*>(begin);
  const auto* stop = reinterpret_cast<const Byte*>(end);
  const auto wanted = static_cast<Byte>(terminator);
  Reported reported(occurrences, reporting, at, stop);
  LineEndCounts counts;
  if (!needle.prefiltered) {
    FindEvery(level, needle, at, stop, reported);
    CountLineEndsAlone(level, at, stop, stop, wanted, countPairs, counts);
    return counts;
  }
  Verifier verifier(needle, at);
  // The line ends counted with the candidates are those shift bytes after the starts tested
  // (see CountAndCandidates); the first shift bytes are counted before.
  const std::size_t shift = needle.prefilter.firstOffset;
  const auto counted = [shift, stop](const Byte* start) {
    return start + std::min(shift, static_cast<std::size_t>(stop - start));
  };
  CountLineEndsAlone(level, at, counted(at), stop, wanted, countPairs, counts);
  const Byte* handOver = nullptr;
  for (;;) {
    CandidateGroup groups[kGroups];
    std::size_t found = 0;
    at = CountAndCandidates(level, countPairs, needle.prefilter, needle.size, at, stop, wanted,
                            counts, groups, found);
    handOver = VerifyCandidates(groups, found, verifier, reported);
    if (handOver != nullptr || found < kGroups)
      break;
    // Where no occurrence is wanted for a while (the rest of a line that held one: a long line
    // full of them), the line ends up to there are counted alone, without collecting candidates.
    if (const Byte* from = reported.From(); from - at > kCountAloneFrom) {
      CountLineEndsAlone(level, counted(at), counted(from), stop, wanted, countPairs, counts);
      at = from;
    }
  }
  // The rest: its line ends counted on their own, its occurrences searched on their own.
  CountLineEndsAlone(level, counted(at), stop, stop, wanted, countPairs, counts);
  if (handOver != nullptr)
    EveryByTwoWay(needle, handOver, stop, reported);
  else
    FindEvery(level, needle, std::max(at, reported.From()), stop, reported);
  return counts;
}

}  // namespace sievix::filter
