#pragma once
// The filter run: reads the input line by line, keeps the lines that pass the conditions and
// writes them to the output, counting and reporting progress as it goes.

#include "filter/conditions.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sievix::filter {

// Counts of one run. 64 bits, so no file is too long to count.
struct RunCounts {
  std::int64_t kept = 0;
  std::int64_t removed = 0;
  std::int64_t examined = 0;  // always kept + removed
};

// How a run talks to whoever waits for it.
class RunProgress {
 public:
  virtual ~RunProgress() = default;
  // Called once before every line is read.
  virtual void YieldToWindow() = 0;
  // Called after lines 50, 100, 150 and so on, and at no other time.
  virtual void ShowLinesExamined(std::int64_t examined) = 0;
  // Called after every read from the input, with the bytes read so far. For progress displays.
  virtual void ShowBytesRead(std::uint64_t /*bytesRead*/) {}
  // Polled with YieldToWindow; true stops the run before the next line, as a FilterStopped.
  virtual bool StopRequested() { return false; }
};

// How lines end. Cr: at CR or CR LF, a lone LF is an ordinary character, kept lines are
// written with CR LF. Lf (Unix text): at LF or CR LF, a lone CR is ordinary, written with LF.
enum class LineEnds { Cr, Lf };

// Every failure to open, read, write or close a file. Names the file and the system's reason.
class FilterError : public std::runtime_error {
 public:
  FilterError(std::string path, std::string reason);
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// The run was stopped on request; both files are closed.
class FilterStopped : public std::runtime_error {
 public:
  FilterStopped() : std::runtime_error("the run was stopped") {}
};

class InputFile;
class OutputFile;

// How much one read from the input asks for. Smaller sizes exist so tests can put line ends
// across reads.
inline constexpr std::size_t kDefaultReadSize = std::size_t{1} << 20;

// Runs the filter over files that are open already; closes the output at the end (reporting
// failures) and leaves the input open.
RunCounts RunFilterOnFiles(InputFile& input, OutputFile& output, const ConditionSet& conditions,
                           RunProgress& progress, LineEnds lineEnds = LineEnds::Cr,
                           std::size_t readSize = kDefaultReadSize);

// Runs the filter from inputPath to outputPath, which is created or emptied. The input is opened
// first; an output that is the input file itself (same path, a link to it) is refused before
// anything is emptied. Throws FilterError on every file failure.
RunCounts RunFilter(const std::string& inputPath, const std::string& outputPath,
                    const ConditionSet& conditions, RunProgress& progress,
                    LineEnds lineEnds = LineEnds::Cr);

}  // namespace sievix::filter
