/*
 * Words the errors for an overlong line and for memory that ran out, and finds which line of a
 * block breaks the limit.
 */
#include "text/line_limit.h"

#include <iterator>

namespace sievix::filter {

std::string DescribeSize(std::size_t bytes) {
  constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  // Steps up a unit only while the size divides evenly by 1024, so 65536 gives "64 KiB" but 1536
  // stays "1536 bytes"; TiB is the largest unit.
  while (unit + 1 < std::size(kUnits) && bytes >= 1024 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

FilterError LineTooLong(const std::string& inputPath, std::int64_t line,
                        std::size_t maxLineLength) {
  return FilterError(FilterErrorKind::LineTooLong, inputPath,
                     "line " + std::to_string(line) + " is longer than " +
                         DescribeSize(maxLineLength) + ", the longest line allowed");
}

FilterError NoMemoryForLine(const std::string& inputPath, std::size_t heldBytes) {
  return FilterError(
      FilterErrorKind::OutOfMemory, inputPath,
      "there is not enough memory to hold a line of " + DescribeSize(heldBytes) + " or more");
}

std::int64_t FirstLineLongerThan(const char* begin, const char* end, LineEnds lineEnds,
                                 std::size_t maxLineLength) {
  // A block no longer than the limit cannot hold a longer line, so the scan is skipped.
  if (static_cast<std::size_t>(end - begin) <= maxLineLength)
    return 0;
  const LineEndRule rule(lineEnds);
  const ByteUnits text(begin, end);
  std::int64_t line = 0;
  for (const char* at = begin; at < end;) {
    // contentEnd stops before the terminator, so the terminator is never counted; the last line
    // may have none.
    const LineSpan span = rule.LineFrom(text, at);
    ++line;
    if (static_cast<std::size_t>(span.contentEnd - span.begin) > maxLineLength)
      return line;
    at = span.next;
  }
  return 0;
}

}  // namespace sievix::filter
