#pragma once
// UTF-8 sequences, read and written: what the search, the UTF-16 decoder and the output share.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sievix::filter {

// The length of the valid UTF-8 sequence at the start of text (1 to 4) and its code point, or
// 0 when the first byte does not begin one (overlong forms and surrogates are not valid).
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint);

bool IsValidUtf8(std::string_view text);

// Whether text holds a byte outside ASCII: most lines hold none, which eight bytes at a time tell
// quickly.
inline bool HoldsNonAscii(std::string_view text) {
  std::size_t at = 0;
  std::uint64_t high = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    high |= word;
  }
  for (; at < text.size(); ++at)
    high |= static_cast<unsigned char>(text[at]);
  return (high & 0x8080808080808080U) != 0;
}

// Writes a code point (or a lone surrogate, as WTF-8 does) in UTF-8's form at out; the number of
// bytes written, 1 to 4.
inline std::size_t EncodeUtf8(char32_t codePoint, unsigned char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<unsigned char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  return 4;
}

}  // namespace sievix::filter
