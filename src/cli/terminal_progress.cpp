#include "cli/terminal_progress.h"

#include "platform/posix/locale_text.h"
#include "platform/posix/terminal.h"
#include "text/utf8.h"

#include <fmt/format.h>

#include <vector>

namespace sievix::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
// The width taken where the terminal does not tell its own.
constexpr std::size_t kUsualColumns = 80;

double Mebibytes(double bytes) {
  return bytes / (1024.0 * 1024.0);
}

// A character of a name as the terminal shows it.
struct ShownCharacter {
  std::string_view bytes;
  std::size_t columns;
};

std::vector<ShownCharacter> ShownCharacters(std::string_view name, bool utf8Terminal) {
  std::vector<ShownCharacter> shown;
  while (!name.empty()) {
    char32_t character = 0;
    std::size_t length = utf8Terminal ? filter::DecodeUtf8(name, character) : 0;
    if (length == 0) {
      length = 1;
      character = static_cast<unsigned char>(name.front());
    }
    // A byte beyond ASCII that is no character of UTF-8 is none the terminal would show.
    const int columns = character < 0x80 || length > 1 ? platform::CharacterColumns(character) : -1;
    if (columns < 0)
      shown.push_back({"?", 1});
    else
      shown.push_back({name.substr(0, length), static_cast<std::size_t>(columns)});
    name.remove_prefix(length);
  }
  return shown;
}

}  // namespace

std::string ShownName(std::string_view name, std::size_t columns, bool utf8Terminal) {
  const std::vector<ShownCharacter> shown = ShownCharacters(name, utf8Terminal);
  std::size_t width = 0;
  for (const ShownCharacter& character : shown)
    width += character.columns;
  // The end of the name, as much of it as fits beside the ellipsis.
  std::size_t first = 0;
  const std::string_view ellipsis = utf8Terminal ? "\u2026" : "...";
  const std::size_t ellipsisColumns = utf8Terminal ? 1 : ellipsis.size();
  if (width > columns) {
    if (columns < ellipsisColumns)
      return std::string();
    while (first < shown.size() && width > columns - ellipsisColumns)
      width -= shown[first++].columns;
  }
  std::string text = first > 0 ? std::string(ellipsis) : std::string();
  for (std::size_t i = first; i < shown.size(); ++i)
    text += shown[i].bytes;
  return text;
}

TerminalProgress::TerminalProgress(std::FILE* terminal, bool enabled, std::int64_t totalBytes,
                                   std::uint64_t firstByte, std::size_t inputs)
    : terminal_(terminal),
      enabled_(enabled),
      totalBytes_(totalBytes),
      firstByte_(firstByte),
      inputs_(inputs),
      utf8Terminal_(platform::LocaleEncodingName() == "UTF-8"),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

TerminalProgress::~TerminalProgress() {
  Erase();
}

void TerminalProgress::YieldToWindow() {
  // Called once for every block of lines, so the clock is cheap enough to read each time.
  if (!enabled_)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ >= kRedrawInterval)
    Draw(now);
}

void TerminalProgress::StartInput(std::size_t index, std::string_view name) {
  index_ = index;
  name_ = name == "-" ? "standard input" : std::string(name);
}

void TerminalProgress::EndInput(std::size_t /*index*/, const filter::RunCounts& counts) {
  bytesBefore_ += InputBytesDone();
  linesBefore_ += counts.examined;
  bytesRead_ = 0;
  lines_ = 0;
}

void TerminalProgress::Draw(std::chrono::steady_clock::time_point now) {
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const auto done = static_cast<double>(BytesDone());
  const double rate = seconds > 0 ? Mebibytes(done) / seconds : 0;
  const std::int64_t lines = linesBefore_ + lines_;
  std::string line = inputs_ > 1 ? fmt::format("({} of {}): ", index_ + 1, inputs_) : "";
  if (totalBytes_ > 0) {
    line += fmt::format("{:.0f} of {:.0f} MiB ({:.0f}%), {} lines, {:.0f} MiB/s", Mebibytes(done),
                        Mebibytes(static_cast<double>(totalBytes_)),
                        100.0 * done / static_cast<double>(totalBytes_), lines, rate);
  } else {
    line += fmt::format("{:.0f} MiB, {} lines, {:.0f} MiB/s", Mebibytes(done), lines, rate);
  }
  // The last column stays free: a line that fills it wraps on some terminals. Every character
  // but the name's takes one column.
  const int terminalWidth = platform::TerminalWidth(::fileno(terminal_));
  const std::size_t width =
      (terminalWidth > 0 ? static_cast<std::size_t>(terminalWidth) : kUsualColumns) - 1;
  if (line.size() > width) {
    line.resize(width);
  } else if (inputs_ > 1 && line.size() + 1 < width) {
    if (const std::string name = ShownName(name_, width - line.size() - 1, utf8Terminal_);
        !name.empty())
      line = name + " " + line;
  }
  // A progress line that cannot be shown is no failure of the run.
  (void)std::fputs(("\r\033[K" + line).c_str(), terminal_);
  (void)std::fflush(terminal_);
  shown_ = true;
}

void TerminalProgress::Erase() {
  if (!shown_)
    return;
  (void)std::fputs("\r\033[K", terminal_);
  (void)std::fflush(terminal_);
  shown_ = false;
}

}  // namespace sievix::cli
