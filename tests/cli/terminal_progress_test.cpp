// The progress line on a terminal: never wider than the terminal, whatever the input's name, and
// never a character the terminal would take for a command.

#include "cli/terminal_progress.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace sievix::cli {
namespace {

TEST(ShownName, FitsItsColumnsAndShowsNoControlCharacter) {
  const testing::ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.Active());
  struct Case {
    const char* what;
    std::string name;
    std::size_t columns;
    bool utf8Terminal;
    std::string shown;
  };
  const Case cases[] = {
      {"a name that fits", "app.log.2.gz", 12, true, "app.log.2.gz"},
      {"a long path keeps its end", "/var/log/some/where/app.log.17.gz", 12, true,
       "\u2026p.log.17.gz"},
      {"without UTF-8, three dots", "/var/log/app.log.17.gz", 12, false, "...log.17.gz"},
      {"control characters", "a\nb\x1b[2J\t\x7f", 40, true, "a?b?[2J??"},
      {"a C1 control character",
       "a\xc2\x9b"
       "2J",
       40, true, "a?2J"},
      {"bytes that are no UTF-8", "caf\xe9.log", 40, true, "caf?.log"},
      {"UTF-8 on a UTF-8 terminal", "caf\xc3\xa9.log", 40, true, "caf\xc3\xa9.log"},
      {"UTF-8 on another terminal", "caf\xc3\xa9.log", 40, false, "caf??.log"},
      {"wide characters take two columns", "\u65e5\u672c\u8a9e.log", 6, true, "\u2026.log"},
      {"no room", "app.log", 0, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownName(c.name, c.columns, c.utf8Terminal), c.shown) << c.what;
}

// A terminal of its own: the program's side, which the progress line is drawn on, and the other
// side, where what a terminal would show is read.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(unsigned short columns) {
    other_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(other_, 0);
    EXPECT_EQ(::grantpt(other_), 0);
    EXPECT_EQ(::unlockpt(other_), 0);
    const int ours = ::open(::ptsname(other_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(ours, 0);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    EXPECT_EQ(::ioctl(ours, TIOCSWINSZ, &size), 0);
    file_ = ::fdopen(ours, "w");
  }
  ~PseudoTerminal() {
    std::fclose(file_);
    ::close(other_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  std::FILE* File() const { return file_; }

  // What was written on our side, read on the other until it ends with the count-th mark.
  std::string ReadUntil(const std::string& mark, int count) const {
    std::string read;
    const auto marks = [&] {
      int found = 0;
      for (std::size_t at = read.find(mark); at != std::string::npos; at = read.find(mark, at + 1))
        ++found;
      return found;
    };
    while (!read.ends_with(mark) || marks() < count) {
      pollfd wait{other_, POLLIN, 0};
      if (::poll(&wait, 1, -1) <= 0)
        break;
      char buffer[4096];
      const ssize_t got = ::read(other_, buffer, sizeof buffer);
      if (got <= 0)
        break;
      read.append(buffer, static_cast<std::size_t>(got));
    }
    return read;
  }

 private:
  int other_ = -1;
  std::FILE* file_ = nullptr;
};

// A name longer than the terminal is wide, with a line end and an escape sequence in it: the line
// fills its row but the last column (which would wrap it on some terminals), with the name's end
// and the run's progress, the control characters as "?"; a terminal too narrow for the name gets
// the progress alone, cut at its width.
TEST(TerminalProgress, TheLineStaysWithinTheTerminalsWidth) {
  const testing::ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.Active());
  const std::string name = "/var/log/" + std::string(100, 'x') + "/\n\x1b[2J.app.log.2.gz";
  struct Case {
    unsigned short width;
    const char* begins;
    const char* holds;
  };
  const Case cases[] = {
      {80, "\u2026xxx", "x/??[2J.app.log.2.gz (2 of 3): 256 of 1024 MiB (25%), 0 lines, "},
      {40, "(2 of 3): 256 of 1024 MiB (25%), 0 line", ""},
  };
  for (const auto& [width, begins, holds] : cases) {
    PseudoTerminal terminal(width);
    {
      TerminalProgress progress(terminal.File(), true, std::int64_t{1} << 30, 0, 3);
      progress.StartInput(1, name);
      progress.ShowBytesRead(std::uint64_t{1} << 28);
      // Drawn a few times a second: the first drawing a quarter of a second after the start.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      progress.YieldToWindow();
    }
    const std::string erase = "\r\033[K";
    // The line drawn, and then erased.
    const std::string shown = terminal.ReadUntil(erase, 2);
    ASSERT_TRUE(shown.starts_with(erase)) << shown;
    const std::string drawn = shown.substr(erase.size(), shown.size() - 2 * erase.size());
    std::size_t columns = 0;
    for (const char byte : drawn) {
      const auto unit = static_cast<unsigned char>(byte);
      EXPECT_TRUE(unit >= 0x20 && unit != 0x7f) << drawn;
      columns += (unit & 0xC0) != 0x80 ? 1 : 0;
    }
    EXPECT_EQ(columns, width - 1U) << drawn;
    EXPECT_TRUE(drawn.starts_with(begins)) << drawn;
    EXPECT_NE(drawn.find(holds), std::string::npos) << drawn;
  }
}

}  // namespace
}  // namespace sievix::cli
