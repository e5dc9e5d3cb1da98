#include "platform/posix/locale_text.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <langinfo.h>

namespace sievix::platform {

std::string LocaleEncodingName() {
  return nl_langinfo(CODESET);
}

std::optional<std::string> LocaleTextFromUtf8(std::string_view utf8) {
  const std::string encoding = LocaleEncodingName();
  if (encoding == "UTF-8")
    return std::string(utf8);
  const iconv_t converter = ::iconv_open(encoding.c_str(), "UTF-8");
  if (reinterpret_cast<std::intptr_t>(converter) == -1)
    return std::nullopt;
  std::string input(utf8);
  // No encoding takes more than four bytes for a character that UTF-8 writes in one or more.
  std::string output(4 * input.size() + 16, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  const std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
  ::iconv_close(converter);
  // Besides a failure ((size_t)-1), any other count than 0 means characters without a form of
  // their own were written as stand-ins (a "?"): the text would mean something else.
  if (result != 0)
    return std::nullopt;
  output.resize(output.size() - outLeft);
  return output;
}

}  // namespace sievix::platform
