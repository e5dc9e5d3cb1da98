#pragma once
// Text between the windows, which hold UTF-8, and files written in the user's locale (LC_CTYPE),
// which in a single-byte locale such as ISO-8859-1 are not UTF-8; and between any two encodings
// the system's converter knows.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sievix::platform {

// The locale's character encoding as the system names it ("UTF-8", "ISO-8859-1").
std::string LocaleEncodingName();

// The UTF-8 text in the locale's encoding; nothing when a character of it has no form there.
[[nodiscard]] std::optional<std::string> LocaleTextFromUtf8(std::string_view utf8);

// The text, in the encoding named from, in the encoding named to (names as iconv takes them);
// nothing when the system knows either name not, the text is not valid in from, or a character
// of it has no form of its own in to.
[[nodiscard]] std::optional<std::string> ConvertText(std::string_view text, const std::string& from,
                                                     const std::string& to);

// What each of the 256 bytes of a single-byte encoding stands for, as Unicode code points;
// kNoCharacter for a byte that stands for none. Nothing when the system's converter knows no
// encoding of that name, or the encoding takes more than one byte for a character or keeps a
// state between them.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;
[[nodiscard]] std::optional<std::array<char32_t, 256>> SingleByteCharacters(
    const std::string& name);

}  // namespace sievix::platform
