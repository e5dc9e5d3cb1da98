#include "input/file_part.h"

#include "input/decompression.h"
#include "text/line_limit.h"
#include "text/utf16.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace sievix::filter {

namespace {

// How much of the file is read at first to find where a line ends: most lines end within it.
// A longer line is read on in blocks four times as large each time, up to the most.
constexpr std::size_t kFirstRead = std::size_t{4} << 10;
constexpr std::size_t kMostRead = std::size_t{1} << 20;

// The code units of the text as the file holds them (bytes, or UTF-16's pairs of bytes), read a
// block at a time, for the line-end rule to read: UTF-16's CR and LF are code units of their
// own, and no other code unit stands for them, so line ends are found without decoding.
class FileUnits {
 public:
  using Position = std::uint64_t;

  FileUnits(const InputFile& file, const TextForm& form, std::uint64_t textStart)
      : file_(file),
        width_(IsUtf16(form.coding) ? 2 : 1),
        bigEndian_(form.coding == TextCoding::Utf16Be),
        start_(textStart),
        end_(std::max(static_cast<std::uint64_t>(std::max<off_t>(file.KnownSize(), 0)),
                      textStart)) {}

  std::uint64_t Width() const { return width_; }
  Position Begin() const { return start_; }
  Position End() const { return end_; }
  Position After(Position at) const { return at + width_; }
  Position Before(Position at) const { return at - width_; }

  // The first unit boundary at or after offset.
  Position OnUnit(std::uint64_t offset) const {
    if (offset <= start_)
      return start_;
    const std::uint64_t past = (offset - start_) % width_;
    return past == 0 ? offset : offset + width_ - past;
  }

  // The unit at offset (a unit boundary); one that is neither CR nor LF where no whole unit is
  // left.
  std::uint32_t UnitAt(Position offset) const {
    if (offset < start_ || end_ - offset < width_)
      return kNoUnit;
    if (offset < held_.begin || offset + width_ > held_.end) {
      // From a little before, so that the units around it are read at once.
      Load(offset - std::min<std::uint64_t>(offset - start_, 2 * width_), kFirstRead);
    }
    if (offset + width_ > held_.end)
      return kNoUnit;
    const auto* bytes =
        reinterpret_cast<const unsigned char*>(buffer_.data() + (offset - held_.begin));
    if (width_ == 1)
      return bytes[0];
    return Utf16UnitAt(bytes, bigEndian_);
  }

  Position Find(Position from, Position to, std::uint32_t unit) const {
    return Search(from, to, unit == kCr, unit == kLf);
  }
  Position FindCrOrLf(Position from, Position to) const { return Search(from, to, true, true); }

 private:
  static constexpr std::uint32_t kNoUnit = 0xFFFFFFFF;

  // The first unit in [from, to) (from a unit boundary) that is CR, when cr, or LF, when lf;
  // to when there is none.
  Position Search(Position from, Position to, bool cr, bool lf) const {
    std::size_t read = kFirstRead;
    while (from < to && end_ - from >= width_) {
      if (from < held_.begin || from + width_ > held_.end) {
        Load(from, read);
        read = std::min(4 * read, kMostRead);
      }
      const std::uint64_t wholeUnits = (std::min(held_.end, to) - from) / width_ * width_;
      if (wholeUnits == 0)
        break;
      const char* begin = buffer_.data() + (from - held_.begin);
      const char* end = begin + wholeUnits;
      if (const char* found = SearchHeld(begin, end, cr, lf))
        return from + static_cast<std::uint64_t>(found - begin);
      from += wholeUnits;
    }
    return to;
  }

  void Load(std::uint64_t offset, std::size_t size) const {
    buffer_.resize(size);
    const std::size_t got = file_.ReadAt(buffer_.data(), size, offset);
    held_ = {offset, offset + got};
    // The file may have shrunk since its size was taken: it ends where reading ends.
    if (got < size)
      end_ = std::min(end_, held_.end);
  }

  const char* SearchHeld(const char* begin, const char* end, bool cr, bool lf) const {
    if (width_ == 1) {
      const char* found = cr && lf ? ByteUnits::FindCrOrLf(begin, end)
                                   : ByteUnits::Find(begin, end, cr ? kCr : kLf);
      return found != end ? found : nullptr;
    }
    for (const char* at = begin; at < end; at += 2) {
      const std::uint32_t unit =
          Utf16UnitAt(reinterpret_cast<const unsigned char*>(at), bigEndian_);
      if ((cr && unit == kCr) || (lf && unit == kLf))
        return at;
    }
    return nullptr;
  }

  const InputFile& file_;
  std::uint64_t width_;
  bool bigEndian_;
  std::uint64_t start_;
  // What is read of the file is kept, so that the units around a position come with one read.
  mutable std::uint64_t end_;
  mutable std::vector<char> buffer_;
  mutable ByteRange held_;
};

// The line ends of the whole run: those it was told, or those its first terminator decides
// (Cr when there is none), looked for no further than the longest line allowed.
LineEnds DecideLineEnds(const FileUnits& units, const LineSplitting& splitting,
                        const std::string& path) {
  if (splitting.lineEnds != LineEnds::Auto)
    return splitting.lineEnds;
  // A line of more units than the limit is longer than the limit in any encoding.
  const std::uint64_t most = units.End() - units.Begin();
  const std::uint64_t look = splitting.maxLineLength < most / units.Width()
                                 ? (splitting.maxLineLength + 1) * units.Width()
                                 : most;
  const std::uint64_t to = units.Begin() + look;
  if (const std::optional<LineEnds> decided = LineEndRule::Decide(units, units.Begin(), to))
    return *decided;
  if (to < units.End())
    throw LineTooLong(path, 1, splitting.maxLineLength);
  return LineEnds::Cr;
}

// Where the first line that starts at or after offset begins; the end of the text when none
// does.
std::uint64_t LineStartFrom(const FileUnits& units, std::uint64_t offset, LineEnds lineEnds) {
  const std::uint64_t at = units.OnUnit(offset);
  if (at == units.Begin() || at >= units.End())
    return std::min(at, units.End());
  return *LineEndRule(lineEnds).NextLineStart(units, at, true);
}

// Where the index-th of count equal ranges of size bytes begins (the count-th ends at size):
// size * index / count rounded down, computed without overflow for counts up to kMostParts.
std::uint64_t RangeStart(std::uint64_t size, std::uint64_t index, std::uint64_t count) {
  return size / count * index + size % count * index / count;
}

FilterError CannotSplit(const std::string& path, const std::string& why) {
  return FilterError(FilterErrorKind::CannotSplit, path, why);
}

FilterError NotOrdinary(const std::string& path) {
  return CannotSplit(path,
                     "only an ordinary file can be read in parts, not standard input, a pipe or a "
                     "device");
}

}  // namespace

FilePart FindFilePart(const InputFile& file, const TextForm& form, PartChoice choice,
                      const LineSplitting& splitting) {
  if (choice.count == 0 || choice.count > kMostParts || choice.index == 0 ||
      choice.index > choice.count)
    throw CannotSplit(file.Path(), "there is no part " + PartName(choice));
  if (!file.ReadableAtAnyOffset())
    throw NotOrdinary(file.Path());
  if (form.compression != Compression::None)
    throw CannotSplit(file.Path(), "it is compressed with " +
                                       std::string(CompressionName(form.compression)) +
                                       ", which cannot be split without reading all of it: "
                                       "decompress it first, then filter parts of that file");
  FilePart part;
  part.choice = choice;
  part.textStart = MarkLength(form);
  const FileUnits units(file, form, part.textStart);
  part.lineEnds = DecideLineEnds(units, splitting, file.Path());
  const std::uint64_t size = units.End();
  part.lines.begin =
      LineStartFrom(units, RangeStart(size, choice.index - 1, choice.count), part.lineEnds);
  part.lines.end =
      LineStartFrom(units, RangeStart(size, choice.index, choice.count), part.lineEnds);
  return part;
}

InputFile OpenFileForParts(const std::string& path) {
  struct stat info {};
  // A path that leads nowhere is for the opening to report.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    throw NotOrdinary(path);
  return InputFile::Open(path);
}

PartInput OpenFilePart(InputFile& file, const InputDecoding& decoding, PartChoice choice,
                       const LineSplitting& splitting) {
  if (!file.ReadableAtAnyOffset())
    throw NotOrdinary(file.Path());
  const TextForm form = TextInput::FormAtHead(file, decoding);
  FilePart part = FindFilePart(file, form, choice, splitting);
  TextInput text = TextInput::OfRange(file, form, part.lines);
  return {part, std::move(text)};
}

std::string PartName(PartChoice choice) {
  return std::to_string(choice.index) + "/" + std::to_string(choice.count);
}

}  // namespace sievix::filter
