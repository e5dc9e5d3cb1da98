/*
 * Reads one UTF-8 character at a time, refusing overlong forms, surrogates and code points above
 * U+10FFFF. IsValidUtf8 walks a text with DecodeUtf8 and fails at the first sequence it cannot
 * read.
 */
#include "text/utf8.h"

namespace sievix::filter {

std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
  if (text.empty())
    return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = bytes[0];
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  char32_t smallest;
  // Leads 0xC0 and 0xC1 could only begin overlong two-byte forms, and 0xF5 on would pass U+10FFFF,
  // so they return 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length)
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80)
      return 0;
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  // E0 80 80, for example, builds 0, below smallest 0x800: overlong, so refused.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  codePoint = value;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    char32_t codePoint;
    const std::size_t length = DecodeUtf8(text, codePoint);
    if (length == 0)
      return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace sievix::filter
