#pragma once
// Changing and comparing the case of names (file names, settings names, keywords): ASCII
// letters only, so the answer is the same whatever locale the program runs in (in a Turkish
// locale the C library does not lower-case I to i).

#include <string>
#include <string_view>

namespace sievix::platform {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    c = AsciiLower(c);
  return lowered;
}

inline std::string AsciiUppered(std::string_view text) {
  std::string uppered(text);
  for (char& c : uppered)
    c = AsciiUpper(c);
  return uppered;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i]))
      return false;
  return true;
}

}  // namespace sievix::platform
