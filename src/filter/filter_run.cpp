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
#include "platform/posix/mapped_memory.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace sievix::filter {

namespace {

// The input file was cut short while the run read it, so that what it read is not the file.
FilterError InputChanged(const std::string& inputPath) {
  return FilterError(FilterErrorKind::InputChanged, inputPath,
                     "the file was cut short while the run read it");
}

[[noreturn]] void ThrowLineTooLong(const TextInput& input, std::int64_t line,
                                   std::size_t maxLineLength) {
  throw LineTooLong(input.Path(), line, maxLineLength);
}

// An ordinary file at least this large is mapped where that is cheaper than reading it: below
// it, the few reads cost less than setting up a mapping.
constexpr std::uint64_t kMapFrom = std::uint64_t{1} << 20;
// A mapped file is taken in windows of this size, each mapped at once where its pages are in
// memory and read otherwise: pages that are not in memory come faster through read(), which
// reads ahead on its own.
constexpr std::size_t kMapWindow = std::size_t{4} << 20;
// A mapped file's blocks are this many reads long: nothing is copied to keep in the processor's
// cache, and fewer, longer blocks cost less to hand out and search.
constexpr std::size_t kMappedStep = 4;

// The input in blocks of whole lines. An ordinary file read as its own bytes is mapped, window
// by window, where that is the cheaper way (see FileReading), and its blocks are handed out where
// they lie in it. Otherwise each read goes into the free space after what is held, and the
// unfinished line at the end of a block stays and rolls to the front before the next read, so no
// byte is copied twice. The buffer is not cleared (it is written before it is read) and grows
// only for a line longer than it, by a quarter at a time and without copying, never beyond what
// the longest line allowed needs.
class BlockReader {
 public:
  BlockReader(TextInput& input, const LineReading& reading, RunProgress& progress)
      : input_(input),
        lineEnds_(reading.lineEnds),
        maxLineLength_(reading.maxLineLength),
        progress_(progress),
        readSize_(std::max<std::size_t>(reading.readSize, 1)),
        fileReading_(reading.fileReading) {
    if (!TryMapping())
      MakeBuffer(2 * readSize_);
  }

  // The next block of whole lines, or false at the end of the input; valid until the next
  // call. The last line of the input may lack its terminator. linesBefore counts the lines of
  // the blocks before, to name a line that is too long.
  bool Next(const char*& begin, const char*& end, std::int64_t linesBefore) {
    for (;;) {
      const char* base = Base();
      const char* held = base + begin_;
      const char* heldEnd = base + end_;
      const char* unscanned = base + std::max(begin_, scanned_);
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
          begin_ = scanned_ = static_cast<std::size_t>(cut - base);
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
      if (end_ - begin_ > 1 && end_ - begin_ - 1 > maxLineLength_) {
        CheckBlock();
        ThrowLineTooLong(input_, linesBefore + 1, maxLineLength_);
      }
      Fill();
    }
  }

  // Cr or Lf once the first terminator (or the end of the input) has decided; Auto before.
  LineEnds Mode() const { return lineEnds_; }

  // Throws when the bytes handed out may not be the file's: a mapped file that was cut short
  // while it was read shows zeros where its pages went. Called before a block is used.
  void CheckBlock() const {
    if (!mapping_ || !mapping_->CutShort())
      return;
    struct stat info {};
    if (::fstat(input_.File().Descriptor(), &info) == 0 &&
        static_cast<std::uint64_t>(info.st_size) < mapping_->Size())
      throw InputChanged(input_.Path());
    // Not shorter: a page that the system could not read, as read() would have said.
    throw FilterError::FromSystem(input_.Path(), EIO);
  }

  // A write that failed because the block it wrote from is no longer there: the mapped file
  // was cut short meanwhile.
  bool WriteFailedOnInput(const FilterError& error) const {
    return mapping_ && error.Kind() == FilterErrorKind::System && error.SystemError() == EFAULT;
  }

 private:
  const char* Base() const { return mapped_ ? mapping_->Data() : buffer_->Data(); }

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

  // Maps the file when its text is its own bytes, it can be read at any offset, and mapping it
  // is asked for or may pay; the first window then chooses its way.
  bool TryMapping() {
    const std::optional<ByteRange> text = input_.PlainText();
    const InputFile& file = input_.File();
    if (!text || fileReading_ == FileReading::Read || !file.ReadableAtAnyOffset())
      return false;
    // Mapped up to where the text ends: the end of the file, or of a part of it.
    const std::uint64_t start = text->begin;
    const std::uint64_t size = text->end;
    if (size <= start || size > SIZE_MAX ||
        (fileReading_ == FileReading::Auto && size - start < kMapFrom))
      return false;
    std::optional<platform::FileMapping> mapped =
        platform::FileMapping::Map(file.Descriptor(), static_cast<std::size_t>(size));
    if (!mapped)
      return false;
    mapping_.emplace(std::move(*mapped));
    readFrom_ = start;
    ChooseWay(static_cast<std::size_t>(start));
    return true;
  }

  // At the start of each window of a mapped file: mapped or read from here on to its end. A long
  // line held in the mapping stays there whatever the window: reading on would copy all of it.
  void ChooseWay(std::size_t position) {
    const std::size_t heldFrom = position - (end_ - begin_);
    mapping_->Release(heldFrom);  // read no more: they need not count as the process's memory
    const std::size_t size = std::min(kMapWindow, mapping_->Size() - position);
    const bool resident = fileReading_ == FileReading::Mapped || mapping_->Resident(position, size);
    if (resident)
      mapping_->Populate(position, size);  // at once, not fault by fault
    const bool map = resident || (mapped_ && end_ - begin_ >= kMapWindow);
    windowEnd_ = position + size;
    if (!map && !buffer_)
      MakeBuffer(2 * readSize_);
    if (map && !mapped_)
      SwitchToMapping();
    else if (!map && mapped_)
      SwitchToReading();
  }

  void Fill() {
    if (mapping_) {
      CheckBlock();
      const std::size_t position = mapped_ ? end_ : static_cast<std::size_t>(*readFrom_);
      if (position >= windowEnd_ && position < mapping_->Size())
        ChooseWay(position);
      if (mapped_) {
        if (end_ < windowEnd_) {
          // The bytes are there already: what is held reaches further, without a copy.
          end_ += std::min(kMappedStep * readSize_, windowEnd_ - end_);
          progress_.ShowBytesRead(end_);
          return;
        }
        if (!PastTheMapping())
          return;
      }
    }
    assert(begin_ <= end_ && end_ <= buffer_->Capacity());
    if (begin_ > 0) {
      std::memmove(buffer_->Data(), buffer_->Data() + begin_, end_ - begin_);
      end_ -= begin_;
      scanned_ -= std::min(scanned_, begin_);
      begin_ = 0;
    }
    if (buffer_->Capacity() - end_ < readSize_)
      Grow(end_ + readSize_);
    assert(end_ + readSize_ <= buffer_->Capacity());
    // Beyond the first reads' room, the room for a long line: made the process's own in one
    // call, not a page fault for each page the read writes.
    if (end_ >= 2 * readSize_)
      buffer_->Populate(end_, readSize_);
    std::size_t got;
    if (readFrom_) {
      got = input_.File().ReadAt(buffer_->Data() + end_, readSize_, *readFrom_);
      *readFrom_ += got;
      progress_.ShowBytesRead(*readFrom_);
    } else {
      got = input_.Read(buffer_->Data() + end_, readSize_);
      progress_.ShowBytesRead(input_.FileBytesRead());
    }
    endOfInput_ = got == 0;
    end_ += got;
  }

  // At the end of the mapping, which is the end of the text (of the file, or of the part of it
  // that the run reads) when the run began: if the file has been cut short meanwhile, the run
  // stops; if no byte of the text follows, the input ends there; if the file has grown, it is
  // mapped again as far as it goes now, so that what is held of a line stays where it lies (or,
  // where the system will not map it, read from there on as a read() would). Whether to go on
  // reading.
  bool PastTheMapping() {
    const int descriptor = input_.File().Descriptor();
    struct stat info {};
    const bool sized = ::fstat(descriptor, &info) == 0;
    const auto size = static_cast<std::uint64_t>(sized ? info.st_size : 0);
    if (sized && size < mapping_->Size())
      throw InputChanged(input_.Path());
    char next;
    if (input_.File().ReadAt(&next, 1, mapping_->Size()) == 0) {
      endOfInput_ = true;
      return false;
    }
    std::optional<platform::FileMapping> grown =
        sized && size > mapping_->Size() && size <= SIZE_MAX
            ? platform::FileMapping::Map(descriptor, static_cast<std::size_t>(size))
            : std::nullopt;
    if (grown) {
      mapping_.reset();
      mapping_.emplace(std::move(*grown));
      ChooseWay(end_);
      return false;  // the next fill takes the new window
    }
    SwitchToReading();
    return true;
  }

  // What the buffer holds is in the mapping too, just before where the reading has come to.
  void SwitchToMapping() {
    const std::size_t position = static_cast<std::size_t>(*readFrom_);
    const std::size_t heldFrom = position - (end_ - begin_);
    scanned_ = heldFrom + (std::max(scanned_, begin_) - begin_);
    begin_ = heldFrom;
    end_ = position;
    mapped_ = true;
  }

  // Goes on reading from where the mapping was read up to, with what is held of the line
  // there copied to the buffer.
  void SwitchToReading() {
    const std::size_t held = end_ - begin_;
    if (!buffer_)
      MakeBuffer(std::max(2 * readSize_, held + readSize_));
    else if (buffer_->Capacity() < held + readSize_)
      Grow(held + readSize_);
    std::memcpy(buffer_->Data(), mapping_->Data() + begin_, held);
    CheckBlock();  // the copy read the mapping once more
    readFrom_ = end_;
    scanned_ -= std::min(scanned_, begin_);
    begin_ = 0;
    end_ = held;
    mapped_ = false;
  }

  void MakeBuffer(std::size_t capacity) {
    try {
      buffer_.emplace(capacity);
    } catch (const std::bad_alloc&) {
      throw NoMemoryForLine(input_.Path(), end_ - begin_);
    }
  }

  // Makes room for needed bytes for a long line, a quarter more than what is held at a time,
  // but only as far as the longest line allowed needs.
  void Grow(std::size_t needed) {
    const std::size_t capacity = buffer_->Capacity();
    const std::size_t enough =
        maxLineLength_ < SIZE_MAX - 2 - readSize_ ? maxLineLength_ + 2 + readSize_ : SIZE_MAX;
    const std::size_t more =
        capacity < SIZE_MAX - capacity / 4 ? capacity + capacity / 4 : SIZE_MAX;
    try {
      buffer_->Grow(std::max(needed, std::min(more, enough)));
    } catch (const std::bad_alloc&) {
      throw NoMemoryForLine(input_.Path(), end_);
    }
  }

  TextInput& input_;
  LineEnds lineEnds_;
  std::size_t maxLineLength_;
  RunProgress& progress_;
  std::size_t readSize_;
  FileReading fileReading_;
  // What is held lies in the mapping (mapped_: the offsets below are the file's own) or in the
  // buffer, read in order from the input or, with a mapping, at offsets of the file.
  std::optional<platform::FileMapping> mapping_;
  bool mapped_ = false;
  std::size_t windowEnd_ = 0;  // where the way was last chosen for
  std::optional<platform::GrowingBuffer> buffer_;
  std::optional<std::uint64_t> readFrom_;  // the file offset of the next read at offsets
  std::size_t begin_ = 0;                  // of what is held and not yet handed out
  std::size_t end_ = 0;                    // of what is held
  std::size_t scanned_ = 0;                // no cut lies in [begin_, scanned_)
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
    reader.CheckBlock();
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
    reader.CheckBlock();
    try {
      output.Write(kept);
    } catch (const FilterError& error) {
      if (reader.WriteFailedOnInput(error))
        throw InputChanged(input.Path());
      throw;
    }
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
