#include "filter/filter_run.h"

#include "filter/case_folding.h"
#include "filter/line_matcher.h"
#include "filter/text_files.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace sievix::filter {

namespace {

struct Line {
  const char* begin;
  const char* end;   // where the terminator starts
  const char* next;  // after the terminator
};

// "1 GiB", "64 KiB", "1000 bytes": a limit as the person who set it would write it.
std::string DescribeSize(std::size_t bytes) {
  constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (unit + 1 < std::size(kUnits) && bytes >= 1024 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

// The first CR or LF in [from, end), or nullptr.
const char* FindCrOrLf(const char* from, const char* end) {
  const auto* lf =
      static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
  const char* crEnd = lf != nullptr ? lf : end;
  const auto* cr =
      static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(crEnd - from)));
  return cr != nullptr ? cr : lf;
}

// The input's bytes in one buffer that holds the current line whole. The unfinished tail of one
// read moves to the front before the next, so lines are never copied one by one. The buffer
// grows for a long line, but never beyond what the longest line allowed needs.
class LineReader {
 public:
  LineReader(InputFile& input, const LineReading& reading, RunProgress& progress)
      : input_(input),
        lineEnds_(reading.lineEnds),
        maxLineLength_(reading.maxLineLength),
        progress_(progress),
        readSize_(std::max<std::size_t>(reading.readSize, 1)),
        bytes_(2 * readSize_) {}

  // The next line, or false at the end of the input. The line stays valid until the next call.
  bool Next(Line& line) {
    begin_ = nextBegin_;
    for (;;) {
      if (FindLine(line)) {
        if (static_cast<std::size_t>(line.end - line.begin) > maxLineLength_)
          ThrowLineTooLong();
        nextBegin_ = static_cast<std::size_t>(line.next - bytes_.data());
        ++linesFound_;
        return true;
      }
      if (endOfInput_)
        return false;
      Fill();
    }
  }

  // Cr or Lf once the first terminator (or the end of the input) has decided; Auto before.
  LineEnds Mode() const { return lineEnds_; }

  // Set when the bytes moved since the last call; the lines then lie before BlockEnd.
  bool TakeBlockMoved() { return std::exchange(blockMoved_, false); }
  const char* BlockEnd() const { return bytes_.data() + end_; }

 private:
  bool FindLine(Line& line) {
    const char* begin = bytes_.data() + begin_;
    const char* end = bytes_.data() + end_;
    // A long line is searched once, not again from its start after every read.
    const char* from = bytes_.data() + std::max(begin_, scanned_);
    const char* found;
    if (lineEnds_ == LineEnds::Auto) {
      found = FindCrOrLf(from, end);
      if (found != nullptr)
        lineEnds_ = *found == '\n' ? LineEnds::Lf : LineEnds::Cr;
      else if (endOfInput_)
        lineEnds_ = LineEnds::Cr;  // no terminator at all: the rules of old
    } else {
      const char terminator = lineEnds_ == LineEnds::Cr ? '\r' : '\n';
      found = static_cast<const char*>(
          std::memchr(from, terminator, static_cast<std::size_t>(end - from)));
    }
    if (found == nullptr) {
      scanned_ = end_;
      if (!endOfInput_ || begin == end)
        return false;
      line = {begin, end, end};  // the last line needs no terminator
      return true;
    }
    if (lineEnds_ == LineEnds::Lf) {
      line = {begin, found > begin && found[-1] == '\r' ? found - 1 : found, found + 1};
      return true;
    }
    // A CR at the end of what is held may be the first half of a CR LF.
    if (found + 1 == end && !endOfInput_) {
      scanned_ = static_cast<std::size_t>(found - bytes_.data());
      return false;
    }
    line = {begin, found, found + 1 < end && found[1] == '\n' ? found + 2 : found + 1};
    return true;
  }

  void Fill() {
    if (begin_ > 0) {
      std::memmove(bytes_.data(), bytes_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      scanned_ -= std::min(scanned_, begin_);
      begin_ = 0;
    }
    // What is held is all one line, so far; its last byte may still be the CR of a CR LF.
    if (end_ > maxLineLength_ + 1)
      ThrowLineTooLong();
    if (bytes_.size() - end_ < readSize_)
      Grow();
    const std::size_t got = input_.Read(bytes_.data() + end_, readSize_);
    endOfInput_ = got == 0;
    end_ += got;
    bytesRead_ += got;
    blockMoved_ = true;
    progress_.ShowBytesRead(bytesRead_);
  }

  // Doubles the buffer for a long line, but only as far as the longest line allowed needs.
  void Grow() {
    const std::size_t needed = end_ + readSize_;
    const std::size_t enough = maxLineLength_ + 2 + readSize_;
    const std::size_t size = std::max(needed, std::min(bytes_.size() * 2, enough));
    try {
      bytes_.resize(size);
    } catch (const std::bad_alloc&) {
      throw FilterError(FilterErrorKind::OutOfMemory, input_.Path(),
                        "there is not enough memory to hold line " +
                            std::to_string(linesFound_ + 1) + " (" + DescribeSize(end_) +
                            " so far)");
    }
  }

  [[noreturn]] void ThrowLineTooLong() const {
    throw FilterError(FilterErrorKind::LineTooLong, input_.Path(),
                      "line " + std::to_string(linesFound_ + 1) + " is longer than " +
                          DescribeSize(maxLineLength_) + ", the longest line allowed");
  }

  InputFile& input_;
  LineEnds lineEnds_;
  std::size_t maxLineLength_;
  RunProgress& progress_;
  std::size_t readSize_;
  std::vector<char> bytes_;
  std::size_t begin_ = 0;      // the line being found
  std::size_t nextBegin_ = 0;  // after the line last found
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;  // no terminator lies in [begin_, scanned_)
  std::uint64_t bytesRead_ = 0;
  std::int64_t linesFound_ = 0;
  bool endOfInput_ = false;
  bool blockMoved_ = false;
};

// The outputs of the runs in progress, for FlushRunsInProgress.
std::mutex runsInProgressMutex;
std::vector<OutputFile*> runsInProgress;

class RunInProgress {
 public:
  explicit RunInProgress(OutputFile& output) : output_(output) {
    const std::lock_guard lock(runsInProgressMutex);
    runsInProgress.push_back(&output_);
  }
  ~RunInProgress() {
    const std::lock_guard lock(runsInProgressMutex);
    std::erase(runsInProgress, &output_);
  }
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;

 private:
  OutputFile& output_;
};

}  // namespace

RunCounts RunFilterOnFiles(InputFile& input, OutputFile& output, const ConditionSet& conditions,
                           RunProgress& progress, const LineReading& reading) {
  const RunInProgress inProgress(output);
  LineMatcher matcher(conditions, CaseFolding::ForCurrentLocale());
  LineReader reader(input, reading, progress);
  RunCounts counts;
  Line line;
  while (reader.Next(line)) {
    if (reader.TakeBlockMoved())
      matcher.StartBlock(reader.BlockEnd());
    progress.YieldToWindow();
    if (progress.StopRequested())
      throw FilterError(FilterErrorKind::Stopped, input.Path(), "the run was stopped");
    if (matcher.Keep(line.begin, line.end)) {
      ++counts.kept;
      output.Write(line.begin, static_cast<std::size_t>(line.end - line.begin));
      if (reader.Mode() == LineEnds::Lf)
        output.Write("\n", 1);
      else
        output.Write("\r\n", 2);
    } else {
      ++counts.removed;
    }
    if (++counts.examined % 50 == 0)
      progress.ShowLinesExamined(counts.examined);
  }
  output.Close();
  return counts;
}

RunCounts RunFilter(const std::string& inputPath, const std::string& outputPath,
                    const ConditionSet& conditions, RunProgress& progress, LineEnds lineEnds) {
  InputFile input = InputFile::Open(inputPath);
  OutputFile output = OutputFile::Create(outputPath, ExistingOutput::Replace, input,
                                         OutputKinds::OrdinaryFilesOnly);
  LineReading reading;
  reading.lineEnds = lineEnds;
  return RunFilterOnFiles(input, output, conditions, progress, reading);
}

void FlushRunsInProgress() noexcept {
  const std::lock_guard lock(runsInProgressMutex);
  for (OutputFile* output : runsInProgress)
    output->FlushIgnoringFailures();
}

}  // namespace sievix::filter
