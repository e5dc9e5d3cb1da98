#include "filter/filter_run.h"

#include "filter/block_filter.h"
#include "filter/block_progress.h"
#include "filter/case_folding.h"
#include "filter/line_limit.h"
#include "filter/line_span.h"
#include "filter/parallel_run.h"
#include "filter/text_files.h"
#include "filter/text_input.h"
#include "filter/text_output.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace sievix::filter {

namespace {

[[noreturn]] void ThrowLineTooLong(const TextInput& input, std::int64_t line,
                                   std::size_t maxLineLength) {
  throw LineTooLong(input.Path(), line, maxLineLength);
}

// The input in blocks of whole lines. Each read goes into the free space after what is held;
// the unfinished line at the end of a block stays and rolls to the front before the next read,
// so no byte is copied twice. The buffer is not cleared (it is written before it is read) and
// grows only for a line longer than it, never beyond what the longest line allowed needs.
class BlockReader {
 public:
  BlockReader(TextInput& input, const LineReading& reading, RunProgress& progress)
      : input_(input),
        lineEnds_(reading.lineEnds),
        maxLineLength_(reading.maxLineLength),
        progress_(progress),
        readSize_(std::max<std::size_t>(reading.readSize, 1)),
        capacity_(2 * readSize_),
        bytes_(new char[capacity_]) {}

  // The next block of whole lines, or false at the end of the input; valid until the next
  // call. The last line of the input may lack its terminator. linesBefore counts the lines of
  // the blocks before, to name a line that is too long.
  bool Next(const char*& begin, const char*& end, std::int64_t linesBefore) {
    for (;;) {
      const char* held = bytes_.get() + begin_;
      const char* heldEnd = bytes_.get() + end_;
      const char* unscanned = bytes_.get() + std::max(begin_, scanned_);
      if (lineEnds_ == LineEnds::Auto) {
        // The first terminator decides; an input without any keeps the rules of old.
        if (const char* first = FindCrOrLf(unscanned, heldEnd))
          lineEnds_ = *first == '\n' ? LineEnds::Lf : LineEnds::Cr;
        else if (endOfInput_)
          lineEnds_ = LineEnds::Cr;
      }
      if (lineEnds_ != LineEnds::Auto) {
        if (const char* cut = AfterLastWholeLine(unscanned, heldEnd)) {
          begin = held;
          end = cut;
          begin_ = scanned_ = static_cast<std::size_t>(cut - bytes_.get());
          return true;
        }
        if (endOfInput_) {
          begin = held;
          end = heldEnd;
          begin_ = scanned_ = end_;
          return begin != end;
        }
      }
      // What is held is part of one line, so far; its last byte may be the CR of a CR LF.
      scanned_ = end_ > begin_ && heldEnd[-1] == '\r' ? end_ - 1 : end_;
      // Written so that no limit, however large, overflows.
      if (end_ - begin_ > 1 && end_ - begin_ - 1 > maxLineLength_)
        ThrowLineTooLong(input_, linesBefore + 1, maxLineLength_);
      Fill();
    }
  }

  // Cr or Lf once the first terminator (or the end of the input) has decided; Auto before.
  LineEnds Mode() const { return lineEnds_; }

 private:
  // After the last line of [from, end) whose terminator is whole, or nullptr. A CR at the end
  // is not whole until the next read shows whether an LF follows.
  const char* AfterLastWholeLine(const char* from, const char* end) const {
    const auto length = static_cast<std::size_t>(end - from);
    if (lineEnds_ == LineEnds::Lf) {
      const auto* lf = static_cast<const char*>(memrchr(from, '\n', length));
      return lf != nullptr ? lf + 1 : nullptr;
    }
    const auto* cr = static_cast<const char*>(memrchr(from, '\r', length));
    if (cr != nullptr && cr + 1 == end && !endOfInput_)
      cr = static_cast<const char*>(memrchr(from, '\r', static_cast<std::size_t>(cr - from)));
    if (cr == nullptr)
      return nullptr;
    return cr + 1 < end && cr[1] == '\n' ? cr + 2 : cr + 1;
  }

  void Fill() {
    assert(begin_ <= end_ && end_ <= capacity_);
    if (begin_ > 0) {
      std::memmove(bytes_.get(), bytes_.get() + begin_, end_ - begin_);
      end_ -= begin_;
      scanned_ -= std::min(scanned_, begin_);
      begin_ = 0;
    }
    if (capacity_ - end_ < readSize_)
      Grow();
    assert(end_ + readSize_ <= capacity_);
    const std::size_t got = input_.Read(bytes_.get() + end_, readSize_);
    endOfInput_ = got == 0;
    end_ += got;
    progress_.ShowBytesRead(input_.FileBytesRead());
  }

  // Doubles the buffer for a long line, but only as far as the longest line allowed needs.
  void Grow() {
    const std::size_t needed = end_ + readSize_;
    const std::size_t enough =
        maxLineLength_ < SIZE_MAX - 2 - readSize_ ? maxLineLength_ + 2 + readSize_ : SIZE_MAX;
    const std::size_t capacity = std::max(needed, std::min(capacity_ * 2, enough));
    std::unique_ptr<char[]> bytes;
    try {
      bytes.reset(new char[capacity]);
    } catch (const std::bad_alloc&) {
      throw NoMemoryForLine(input_.Path(), end_);
    }
    std::memcpy(bytes.get(), bytes_.get(), end_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  TextInput& input_;
  LineEnds lineEnds_;
  std::size_t maxLineLength_;
  RunProgress& progress_;
  std::size_t readSize_;
  std::size_t capacity_;
  std::unique_ptr<char[]> bytes_;
  std::size_t begin_ = 0;    // of what is held and not yet handed out
  std::size_t end_ = 0;      // of what is held
  std::size_t scanned_ = 0;  // no cut lies in [begin_, scanned_)
  bool endOfInput_ = false;
};

}  // namespace

RunCounts RunFilterOnText(TextInput& input, TextOutput& output, const ConditionSet& conditions,
                          RunProgress& progress, const LineReading& reading) {
  const CaseFolding& folding = FoldingForText(input.Form());
  output.Start();
  // Only text that is the file's own bytes can be read at offsets.
  if (const std::optional<ByteRange> text = input.PlainText()) {
    if (const std::optional<LineEnds> lineEnds =
            ParallelLineEnds(input.File(), *text, conditions, folding, reading)) {
      if (std::optional<RunCounts> counts = RunInParallel(input.File(), *text, output, conditions,
                                                          folding, progress, reading, *lineEnds)) {
        counts->lineEnds = *lineEnds;
        return *counts;
      }
    }
  }
  BlockReader reader(input, reading, progress);
  OutputPieces kept;
  std::optional<BlockFilter> filter;
  RunCounts counts;
  BlockProgress steps(progress, input.Path());
  const char* begin;
  const char* end;
  while (reader.Next(begin, end, counts.examined)) {
    steps.BeforeBlock();
    if (!filter) {
      // The start of the input tells which bytes are rare in it.
      filter.emplace(conditions, folding, reader.Mode(), begin,
                     begin + std::min<std::ptrdiff_t>(kSampleSize, end - begin));
    }
    if (const std::int64_t tooLong =
            FirstLineLongerThan(begin, end, reader.Mode(), reading.maxLineLength))
      ThrowLineTooLong(input, counts.examined + tooLong, reading.maxLineLength);
    // Written before the next block takes the place of this one, and before the window's
    // events are handled again: a program that ends at once then loses no kept line.
    filter->Filter(begin, end, kept, counts);
    output.Write(kept);
    steps.AfterBlock(counts);
  }
  output.Close();
  counts.lineEnds = reader.Mode();
  return counts;
}

RunCounts RunFilterOnFiles(InputFile& input, OutputFile& output, const ConditionSet& conditions,
                           RunProgress& progress, const LineReading& reading,
                           const InputDecoding& decoding) {
  TextInput text = TextInput::Open(input, decoding);
  const ConditionSet inText =
      ConditionsForText(conditions, OperandEncoding::Locale, text.Form(), input.Path());
  TextOutput textOutput(output, text.Form());
  return RunFilterOnText(text, textOutput, inText, progress, reading);
}

RunCounts RunFilter(const std::string& inputPath, const std::string& outputPath,
                    const ConditionSet& conditions, RunProgress& progress, LineEnds lineEnds,
                    OperandEncoding operands) {
  InputFile input = InputFile::Open(inputPath);
  TextInput text = TextInput::Open(input);
  const ConditionSet inText = ConditionsForText(conditions, operands, text.Form(), inputPath);
  OutputFile output = OutputFile::Create(outputPath, ExistingOutput::Replace, input,
                                         OutputKinds::OrdinaryFilesOnly);
  TextOutput textOutput(output, text.Form());
  LineReading reading;
  reading.lineEnds = lineEnds;
  return RunFilterOnText(text, textOutput, inText, progress, reading);
}

}  // namespace sievix::filter
