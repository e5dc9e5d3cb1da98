#include "run/block_reader.h"

#include "text/line_limit.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <utility>

namespace sievix::filter {

namespace {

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

}  // namespace

BlockReader::BlockReader(TextInput& input, const LineReading& reading, RunProgress& progress)
    : input_(input),
      lineEnds_(reading.lineEnds),
      maxLineLength_(reading.maxLineLength),
      progress_(progress),
      readSize_(std::max<std::size_t>(reading.readSize, 1)),
      fileReading_(reading.fileReading),
      oneThread_(reading.threads == 1) {
  if (!TryMapping())
    MakeBuffer(2 * readSize_);
}

bool BlockReader::Next(const char*& begin, const char*& end, std::int64_t linesBefore) {
  for (;;) {
    const char* base = Base();
    const char* held = base + begin_;
    const char* heldEnd = base + end_;
    const char* unscanned = base + std::max(begin_, scanned_);
    if (lineEnds_ == LineEnds::Auto)
      DecideLineEnds(unscanned, heldEnd);
    if (lineEnds_ != LineEnds::Auto) {
      const ByteUnits text(held, heldEnd);
      if (const std::optional<const char*> cut =
              LineEndRule(lineEnds_).AfterLastWholeLine(text, unscanned, endOfInput_)) {
        begin = held;
        end = *cut;
        begin_ = scanned_ = static_cast<std::size_t>(*cut - base);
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
      throw LineTooLong(input_.Path(), linesBefore + 1, maxLineLength_);
    }
    Fill();
  }
}

void BlockReader::CheckBlock() const {
  if (!mapping_ || !mapping_->CutShort())
    return;
  struct stat info {};
  if (::fstat(input_.File().Descriptor(), &info) == 0 &&
      static_cast<std::uint64_t>(info.st_size) < mapping_->Size())
    throw InputChanged(input_.Path());
  // Not shorter: a page that the system could not read, as read() would have said.
  throw FilterError::FromSystem(input_.Path(), EIO);
}

bool BlockReader::WriteFailedOnInput(const FilterError& error) const {
  return mapping_ && error.Kind() == FilterErrorKind::System && error.SystemError() == EFAULT;
}

// The first terminator decides; an input without any keeps the rules of old.
void BlockReader::DecideLineEnds(const char* from, const char* heldEnd) {
  if (const std::optional<LineEnds> decided =
          LineEndRule::Decide(ByteUnits(from, heldEnd), from, heldEnd))
    lineEnds_ = *decided;
  else if (endOfInput_)
    lineEnds_ = LineEnds::Cr;
}

// Maps the file when its text is its own bytes, it can be read at any offset, and mapping it
// is asked for or may pay; the first window then chooses its way.
bool BlockReader::TryMapping() {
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
  // One thread asked for is one thread.
  if (fileReading_ == FileReading::Auto && !oneThread_)
    ahead_ = WindowAhead::Start(*mapping_);
  readFrom_ = start;
  ChooseWay(static_cast<std::size_t>(start));
  return true;
}

// At the start of each window of a mapped file: mapped or read from here on to its end. A long
// line held in the mapping stays there whatever the window: reading on would copy all of it.
void BlockReader::ChooseWay(std::size_t position) {
  const std::size_t heldFrom = position - (end_ - begin_);
  mapping_->Release(heldFrom);  // read no more: they need not count as the process's memory
  const std::size_t size = std::min(kMapWindow, mapping_->Size() - position);
  bool resident;
  if (fileReading_ == FileReading::Mapped) {
    resident = true;
    mapping_->Populate(position, size);
  } else {
    resident = ahead_ ? ahead_->Ready(position, size) : MakeReady(*mapping_, position, size);
  }
  if (ahead_ && position + size < mapping_->Size())
    ahead_->Ask(position + size, std::min(kMapWindow, mapping_->Size() - position - size));
  const bool map = resident || (mapped_ && end_ - begin_ >= kMapWindow);
  windowEnd_ = position + size;
  if (!map && !buffer_)
    MakeBuffer(2 * readSize_);
  if (map && !mapped_)
    SwitchToMapping();
  else if (!map && mapped_)
    SwitchToReading();
}

void BlockReader::Fill() {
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
bool BlockReader::PastTheMapping() {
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
    const bool ahead = ahead_ != nullptr;
    ahead_.reset();
    mapping_.reset();
    mapping_.emplace(std::move(*grown));
    if (ahead)
      ahead_ = WindowAhead::Start(*mapping_);
    ChooseWay(end_);
    return false;  // the next fill takes the new window
  }
  SwitchToReading();
  return true;
}

// What the buffer holds is in the mapping too, just before where the reading has come to.
void BlockReader::SwitchToMapping() {
  const std::size_t position = static_cast<std::size_t>(*readFrom_);
  const std::size_t heldFrom = position - (end_ - begin_);
  scanned_ = heldFrom + (std::max(scanned_, begin_) - begin_);
  begin_ = heldFrom;
  end_ = position;
  mapped_ = true;
}

// Goes on reading from where the mapping was read up to, with what is held of the line
// there copied to the buffer.
void BlockReader::SwitchToReading() {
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

void BlockReader::MakeBuffer(std::size_t capacity) {
  try {
    buffer_.emplace(capacity);
  } catch (const std::bad_alloc&) {
    throw NoMemoryForLine(input_.Path(), end_ - begin_);
  }
}

// Makes room for needed bytes for a long line, a quarter more than what is held at a time,
// but only as far as the longest line allowed needs.
void BlockReader::Grow(std::size_t needed) {
  const std::size_t capacity = buffer_->Capacity();
  const std::size_t enough =
      maxLineLength_ < SIZE_MAX - 2 - readSize_ ? maxLineLength_ + 2 + readSize_ : SIZE_MAX;
  const std::size_t more = capacity < SIZE_MAX - capacity / 4 ? capacity + capacity / 4 : SIZE_MAX;
  try {
    buffer_->Grow(std::max(needed, std::min(more, enough)));
  } catch (const std::bad_alloc&) {
    throw NoMemoryForLine(input_.Path(), end_);
  }
}

}  // namespace sievix::filter
