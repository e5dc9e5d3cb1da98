#pragma once
// The counts of a run, and how its lines ended.

#include "text/line_ends.h"

#include <cstdint>

namespace sievix::filter {

// 64 bits, so that no file is too long to count.
struct RunCounts {
  std::int64_t kept = 0;
  std::int64_t removed = 0;
  std::int64_t examined = 0;  // always kept + removed
  // How the run's lines ended, once it is over: as it was told, or as the input's first
  // terminator decided (Cr or Lf).
  LineEnds lineEnds = LineEnds::Auto;
};

}  // namespace sievix::filter
