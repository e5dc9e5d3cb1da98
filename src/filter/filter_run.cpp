#include "filter/filter_run.h"

#include "filter/case_folding.h"
#include "filter/line_matcher.h"
#include "filter/text_files.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace sievix::filter {

namespace {

struct Line {
  const char* begin;
  const char* end;   // where the terminator starts
  const char* next;  // after the terminator
};

// The input's bytes in one buffer that holds the current line whole. The unfinished tail of one
// read moves to the front before the next, so lines are never copied one by one.
class LineReader {
 public:
  LineReader(InputFile& input, LineEnds lineEnds, RunProgress& progress, std::size_t readSize)
      : input_(input),
        lineEnds_(lineEnds),
        progress_(progress),
        readSize_(readSize),
        bytes_(2 * readSize) {}

  // The next line, or false at the end of the input. The line stays valid until the next call.
  bool Next(Line& line) {
    begin_ = nextBegin_;
    for (;;) {
      if (FindLine(line)) {
        nextBegin_ = static_cast<std::size_t>(line.next - bytes_.data());
        return true;
      }
      if (endOfInput_)
        return false;
      Fill();
    }
  }

  // Set when the bytes moved since the last call; the lines then lie before BlockEnd.
  bool TakeBlockMoved() { return std::exchange(blockMoved_, false); }
  const char* BlockEnd() const { return bytes_.data() + end_; }

 private:
  bool FindLine(Line& line) {
    const char* begin = bytes_.data() + begin_;
    const char* end = bytes_.data() + end_;
    const char terminator = lineEnds_ == LineEnds::Cr ? '\r' : '\n';
    // A long line is searched once, not again from its start after every read.
    const char* from = bytes_.data() + std::max(begin_, scanned_);
    const auto* found = static_cast<const char*>(
        std::memchr(from, terminator, static_cast<std::size_t>(end - from)));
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
    // A line longer than the buffer makes it grow; it never shrinks during a run.
    if (bytes_.size() - end_ < readSize_)
      bytes_.resize(bytes_.size() * 2);
    const std::size_t got = input_.Read(bytes_.data() + end_, readSize_);
    endOfInput_ = got == 0;
    end_ += got;
    bytesRead_ += got;
    blockMoved_ = true;
    progress_.ShowBytesRead(bytesRead_);
  }

  InputFile& input_;
  LineEnds lineEnds_;
  RunProgress& progress_;
  std::size_t readSize_;
  std::vector<char> bytes_;
  std::size_t begin_ = 0;      // the line being found
  std::size_t nextBegin_ = 0;  // after the line last found
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;  // no terminator lies in [begin_, scanned_)
  std::uint64_t bytesRead_ = 0;
  bool endOfInput_ = false;
  bool blockMoved_ = false;
};

}  // namespace

RunCounts RunFilterOnFiles(InputFile& input, OutputFile& output, const ConditionSet& conditions,
                           RunProgress& progress, LineEnds lineEnds, std::size_t readSize) {
  LineMatcher matcher(conditions, CaseFolding::ForCurrentLocale());
  LineReader reader(input, lineEnds, progress, readSize);
  const std::string_view terminator = lineEnds == LineEnds::Cr ? "\r\n" : "\n";
  RunCounts counts;
  Line line;
  while (reader.Next(line)) {
    if (reader.TakeBlockMoved())
      matcher.StartBlock(reader.BlockEnd());
    progress.YieldToWindow();
    if (progress.StopRequested())
      throw FilterStopped();
    if (matcher.Keep(line.begin, line.end)) {
      ++counts.kept;
      output.Write(line.begin, static_cast<std::size_t>(line.end - line.begin));
      output.Write(terminator.data(), terminator.size());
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
  OutputFile output = OutputFile::Create(outputPath, ExistingOutput::Replace, input);
  return RunFilterOnFiles(input, output, conditions, progress, lineEnds);
}

}  // namespace sievix::filter
