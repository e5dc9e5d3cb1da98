#pragma once
// Where lines end: the one rule every stage asks, over bytes in memory or over the code units of
// UTF-16 text read from a file. A run's line ends are decided by the input's first terminator
// (or were given): Cr ends a line at CR or CR LF, a lone LF being an ordinary character; Lf (Unix
// text) ends it at LF or CR LF, a lone CR being ordinary. The last line needs no terminator.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace sievix::filter {

// How lines end. Auto: the input's first terminator decides as it is read: a lone LF makes it
// Lf, a CR (alone or before an LF) makes it Cr, and an input without any terminator is Cr.
enum class LineEnds { Auto, Cr, Lf };

// The longest line a run accepts unless told otherwise: far beyond real text, and short of
// taking the machine's memory.
inline constexpr std::size_t kDefaultMaxLineLength = std::size_t{1} << 30;

// How a run splits its input into lines.
struct LineSplitting {
  LineEnds lineEnds = LineEnds::Auto;
  // Bytes of one line, its terminator not counted; a longer line stops the run (LineTooLong).
  std::size_t maxLineLength = kDefaultMaxLineLength;
};

inline constexpr std::uint32_t kCr = '\r';
inline constexpr std::uint32_t kLf = '\n';

// One line: where it begins, where its terminator begins, and where the next line begins.
template <typename Position>
struct BasicLineSpan {
  Position begin;
  Position contentEnd;
  Position next;
};

// Text as bytes in memory, for the rule below. Every kind of text the rule reads offers the same:
// Position, Begin(), End(), UnitAt(), After(), Before(), Find() and FindCrOrLf(); FindLast() where
// the last whole line or the line around a position is asked for.
class ByteUnits {
 public:
  using Position = const char*;

  ByteUnits(const char* begin, const char* end) : begin_(begin), end_(end) {}

  Position Begin() const { return begin_; }
  Position End() const { return end_; }
  std::uint32_t UnitAt(Position at) const { return static_cast<unsigned char>(*at); }
  static Position After(Position at) { return at + 1; }
  static Position Before(Position at) { return at - 1; }

  // The first unit in [from, to) that is unit; to when there is none.
  static Position Find(Position from, Position to, std::uint32_t unit) {
    const void* found =
        std::memchr(from, static_cast<int>(unit), static_cast<std::size_t>(to - from));
    return found != nullptr ? static_cast<Position>(found) : to;
  }
  // The first CR or LF in [from, to); to when there is none.
  static Position FindCrOrLf(Position from, Position to) {
    const Position lf = Find(from, to, kLf);
    return Find(from, lf, kCr);
  }
  // The last unit in [from, to) that is unit.
  static std::optional<Position> FindLast(Position from, Position to, std::uint32_t unit) {
    const void* found = memrchr(from, static_cast<int>(unit), static_cast<std::size_t>(to - from));
    return found != nullptr ? std::optional(static_cast<Position>(found)) : std::nullopt;
  }

 private:
  const char* begin_;
  const char* end_;
};

using LineSpan = BasicLineSpan<const char*>;

class LineEndRule {
 public:
  // Cr or Lf, decided already.
  explicit constexpr LineEndRule(LineEnds lineEnds)
      : unix_(lineEnds == LineEnds::Lf), endUnit_(unix_ ? kLf : kCr) {}

  // The line ends that a first terminator decides: a lone LF makes Unix text, a CR (alone or
  // before an LF) the other.
  static constexpr LineEnds DecidedBy(std::uint32_t firstTerminator) {
    return firstTerminator == kLf ? LineEnds::Lf : LineEnds::Cr;
  }

  // The line ends that the first terminator in [from, to) decides; nothing without one.
  template <typename Units>
  static std::optional<LineEnds> Decide(const Units& text, typename Units::Position from,
                                        typename Units::Position to) {
    const auto first = text.FindCrOrLf(from, to);
    if (first == to)
      return std::nullopt;
    return DecidedBy(text.UnitAt(first));
  }

  LineEnds Ends() const { return unix_ ? LineEnds::Lf : LineEnds::Cr; }
  // The unit that every line end holds: LF in Unix text, CR otherwise.
  std::uint32_t EndUnit() const { return endUnit_; }
  // How kept lines end in the output.
  std::string_view Terminator() const { return unix_ ? "\n" : "\r\n"; }

  // The line that starts at start, its terminator searched for from `from` on (start <= from).
  // Without a terminator before the end of text, the line runs to it.
  template <typename Units>
  BasicLineSpan<typename Units::Position> LineThrough(const Units& text,
                                                      typename Units::Position start,
                                                      typename Units::Position from) const {
    const auto end = text.End();
    const auto found = text.Find(from, end, EndUnit());
    if (found == end)
      return {start, end, end};
    const auto after = text.After(found);
    if (unix_) {
      const bool pair = found != start && text.UnitAt(text.Before(found)) == kCr;
      return {start, pair ? text.Before(found) : found, after};
    }
    const bool pair = after != end && text.UnitAt(after) == kLf;
    return {start, found, pair ? text.After(after) : after};
  }

  template <typename Units>
  BasicLineSpan<typename Units::Position> LineFrom(const Units& text,
                                                   typename Units::Position start) const {
    return LineThrough(text, start, start);
  }

  // The line that holds p, found from a line start at or before it. When p is the LF of a
  // CR LF, the line returned is empty and begins after p.
  template <typename Units>
  BasicLineSpan<typename Units::Position> LineAround(const Units& text,
                                                     typename Units::Position from,
                                                     typename Units::Position p) const {
    auto start = from;
    if (const auto before = text.FindLast(from, p, EndUnit())) {
      start = text.After(*before);
      if (!unix_ && text.UnitAt(start) == kLf) {
        start = text.After(start);
        if (start > p)
          return {start, start, start};
      }
    }
    return LineThrough(text, start, p);
  }

  // The start of the first line that begins at or after at, where the units before at (two of
  // them, or back to where the text begins) are there to be read: the end of text when no line
  // begins there. Nothing when the text held does not tell yet, unless it is all there is
  // (endOfText): the next unit may be the LF of a CR LF.
  template <typename Units>
  std::optional<typename Units::Position> NextLineStart(const Units& text,
                                                        typename Units::Position at,
                                                        bool endOfText) const {
    const auto end = text.End();
    const auto before = text.Before(at);
    const std::uint32_t last = text.UnitAt(before);
    if (unix_) {
      if (last == kLf)
        return at;
      const auto lf = text.Find(at, end, kLf);
      if (lf != end)
        return text.After(lf);
    } else {
      if (last == kCr)
        return PastCr(text, before, endOfText);
      if (last == kLf && before != text.Begin() && text.UnitAt(text.Before(before)) == kCr)
        return at;
      const auto cr = text.Find(at, end, kCr);
      if (cr != end)
        return PastCr(text, cr, endOfText);
    }
    if (endOfText)
      return end;
    return std::nullopt;
  }

  // Where the last line of [from, end of text) whose terminator is whole ends; nothing when no
  // terminator is. A CR at the end of text is not whole while more text may follow: the next
  // unit may be the LF of a CR LF.
  template <typename Units>
  std::optional<typename Units::Position> AfterLastWholeLine(const Units& text,
                                                             typename Units::Position from,
                                                             bool endOfText) const {
    const auto end = text.End();
    auto found = text.FindLast(from, end, EndUnit());
    if (!unix_ && found && text.After(*found) == end && !endOfText)
      found = text.FindLast(from, *found, kCr);
    if (!found)
      return std::nullopt;
    return unix_ ? text.After(*found) : PastCr(text, *found, true);
  }

  // Whether [begin, end) ends with a terminator (is empty, or its last line is whole).
  bool EndsLine(const char* begin, const char* end) const {
    if (begin == end)
      return true;
    if (unix_)
      return end[-1] == '\n';
    return end[-1] == '\r' || (end[-1] == '\n' && end - begin >= 2 && end[-2] == '\r');
  }

 private:
  // Where the line ended by the CR at cr is followed: after its LF, if one comes next.
  template <typename Units>
  static std::optional<typename Units::Position> PastCr(const Units& text,
                                                        typename Units::Position cr,
                                                        bool endOfText) {
    const auto after = text.After(cr);
    if (after != text.End())
      return text.UnitAt(after) == kLf ? text.After(after) : after;
    if (endOfText)
      return after;
    return std::nullopt;
  }

  bool unix_;
  std::uint32_t endUnit_;
};

// The first CR or LF in [from, end), or nullptr: the terminator that decides a run's line ends
// when they follow the input.
inline const char* FindCrOrLf(const char* from, const char* end) {
  const char* found = ByteUnits::FindCrOrLf(from, end);
  return found != end ? found : nullptr;
}

}  // namespace sievix::filter
