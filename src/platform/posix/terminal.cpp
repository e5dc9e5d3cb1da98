#include "platform/posix/terminal.h"

#include <sys/ioctl.h>
#include <wchar.h>

namespace sievix::platform {

int TerminalWidth(int descriptor) {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0)
    return 0;
  return size.ws_col;
}

int CharacterColumns(char32_t character) {
  // glibc's wchar_t holds a code point.
  return ::wcwidth(static_cast<wchar_t>(character));
}

}  // namespace sievix::platform
