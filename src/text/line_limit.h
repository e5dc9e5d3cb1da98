#pragma once
// The longest line a run takes, and the error for a longer one.

#include "text/filter_error.h"
#include "text/line_ends.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sievix::filter {

// "1 GiB", "64 KiB", "1000 bytes": a limit as the person who set it would write it.
std::string DescribeSize(std::size_t bytes);

FilterError LineTooLong(const std::string& inputPath, std::int64_t line, std::size_t maxLineLength);
// The memory for a line of which heldBytes are read so far could not be had.
FilterError NoMemoryForLine(const std::string& inputPath, std::size_t heldBytes);

// The number, counted from 1, of the first line in [begin, end) (whole lines by lineEnds) that
// is longer than maxLineLength; 0 when there is none.
std::int64_t FirstLineLongerThan(const char* begin, const char* end, LineEnds lineEnds,
                                 std::size_t maxLineLength);

}  // namespace sievix::filter
