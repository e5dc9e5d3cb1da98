#pragma once
// Text between the windows, which hold UTF-8, and files written in the user's locale (LC_CTYPE),
// which in a single-byte locale such as ISO-8859-1 are not UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace sievix::platform {

// The locale's character encoding as the system names it ("UTF-8", "ISO-8859-1").
std::string LocaleEncodingName();

// The UTF-8 text in the locale's encoding; nothing when a character of it has no form there.
[[nodiscard]] std::optional<std::string> LocaleTextFromUtf8(std::string_view utf8);

}  // namespace sievix::platform
