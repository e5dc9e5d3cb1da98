/*
 * Rewrites message text so that each CR, lone or followed by LF, becomes one LF.
 */
#include "platform/posix/message_text.h"

namespace sievix::platform {

std::string MessageBoxText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      shown.push_back('\n');
      // Skipping the LF makes "a\r\nb" come out as "a\nb", not "a\n\nb".
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      shown.push_back(text[i]);
    }
  }
  return shown;
}

}  // namespace sievix::platform
