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
  return ConvertText(utf8, "UTF-8", encoding);
}

std::optional<std::string> ConvertText(std::string_view text, const std::string& from,
                                       const std::string& to) {
  const iconv_t converter = ::iconv_open(to.c_str(), from.c_str());
  if (reinterpret_cast<std::intptr_t>(converter) == -1)
    return std::nullopt;
  std::string input(text);
  // No encoding takes more than four bytes for a character that another writes in one or more.
  std::string output(4 * input.size() + 16, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
  // The shift back to the initial state, for the encodings that have one.
  if (result != static_cast<std::size_t>(-1))
    result = ::iconv(converter, nullptr, nullptr, &out, &outLeft) == 0
                 ? result
                 : static_cast<std::size_t>(-1);
  ::iconv_close(converter);
  // Besides a failure ((size_t)-1), any other count than 0 means characters without a form of
  // their own were written as stand-ins (a "?"): the text would mean something else.
  if (result != 0)
    return std::nullopt;
  output.resize(output.size() - outLeft);
  return output;
}

std::optional<std::array<char32_t, 256>> SingleByteCharacters(const std::string& name) {
  const iconv_t converter = ::iconv_open("UTF-32LE", name.c_str());
  if (reinterpret_cast<std::intptr_t>(converter) == -1)
    return std::nullopt;
  std::array<char32_t, 256> characters{};
  bool singleByte = true;
  for (int byte = 0; byte < 256 && singleByte; ++byte) {
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char in = static_cast<char>(byte);
    char* inAt = &in;
    std::size_t inLeft = 1;
    unsigned char out[16];
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    if (::iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
      // A byte that stands for nothing is allowed; one that begins a longer character is not.
      characters[byte] = kNoCharacter;
      singleByte = errno == EILSEQ;
      continue;
    }
    // No character at all (a shift of state), or more than one: not a single-byte encoding.
    singleByte = sizeof out - outLeft == 4;
    characters[byte] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                             (static_cast<std::uint32_t>(out[3]) << 24));
  }
  ::iconv_close(converter);
  if (!singleByte)
    return std::nullopt;
  return characters;
}

}  // namespace sievix::platform
