#pragma once
// Lines inside a stretch of whole lines, by the run's line ends (Cr or Lf, decided).

#include "filter/filter_run.h"

#include <cstring>

namespace sievix::filter {

struct LineSpan {
  const char* begin;
  const char* contentEnd;  // where its terminator starts
  const char* next;        // after its terminator
};

// The line that starts at start, its terminator searched for from `from` on (start <= from).
// Without a terminator before end, the line runs to end.
inline LineSpan LineThrough(const char* start, const char* from, const char* end,
                            LineEnds lineEnds) {
  const auto rest = static_cast<std::size_t>(end - from);
  if (lineEnds == LineEnds::Lf) {
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', rest));
    if (lf == nullptr)
      return {start, end, end};
    return {start, lf > start && lf[-1] == '\r' ? lf - 1 : lf, lf + 1};
  }
  const auto* cr = static_cast<const char*>(std::memchr(from, '\r', rest));
  if (cr == nullptr)
    return {start, end, end};
  return {start, cr, cr + 1 < end && cr[1] == '\n' ? cr + 2 : cr + 1};
}

inline LineSpan LineFrom(const char* start, const char* end, LineEnds lineEnds) {
  return LineThrough(start, start, end, lineEnds);
}

// The first CR or LF in [from, end), or nullptr: the terminator that decides a run's line
// ends when they follow the input.
inline const char* FindCrOrLf(const char* from, const char* end) {
  const auto* lf =
      static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
  const char* crEnd = lf != nullptr ? lf : end;
  const auto* cr =
      static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(crEnd - from)));
  return cr != nullptr ? cr : lf;
}

}  // namespace sievix::filter
