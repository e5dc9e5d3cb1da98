#pragma once
// Upper-casing under the user's locale (LC_CTYPE), one character for one character. In a UTF-8
// locale a character is a valid UTF-8 sequence, mapped with the simple upper-case mapping
// (towupper); a byte that is not part of a valid sequence is a character of its own that maps
// to itself. In any other locale a character is a byte, mapped with toupper.

#include <array>
#include <cstddef>
#include <locale.h>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sievix::filter {

enum class TextEncoding { SingleByte, Utf8 };

// The encoding of the locale's text now (LC_CTYPE).
TextEncoding CurrentTextEncoding();

// The length of the valid UTF-8 sequence at the start of text (1 to 4) and its code point, or
// 0 when the first byte does not begin one (overlong forms and surrogates are not valid).
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint);

bool IsValidUtf8(std::string_view text);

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

// Unicode's simple upper-case mapping of a character, whatever the locale.
char32_t UnicodeUpperCase(char32_t codePoint);

class CaseFolding {
 public:
  // Snapshot of the current locale's upper-case mapping, kept for the life of the program.
  static const CaseFolding& ForCurrentLocale();

  // UTF-8 text whatever the locale: the current locale's mapping in a UTF-8 locale, Unicode's
  // simple mapping in any other. Kept for the life of the program.
  static const CaseFolding& ForUtf8Text();

  // Reads the current locale's mapping; prefer ForCurrentLocale, which builds each one once.
  explicit CaseFolding(TextEncoding encoding);
  // A single-byte encoding's mapping, byte by byte.
  explicit CaseFolding(const std::array<unsigned char, 256>& byteTable);

  TextEncoding Encoding() const { return encoding_; }

  // Appends the upper-case form of text to out. When characterStarts is given, it receives one
  // flag per appended byte: whether a character of the result starts at that byte.
  void Fold(std::string_view text, std::string& out,
            std::vector<bool>* characterStarts = nullptr) const;

  // Byte-wise upper-casing: the whole mapping in a single-byte locale; in UTF-8 the mapping of
  // ASCII bytes whose upper-case form is ASCII, every other byte mapped to itself.
  const std::array<unsigned char, 256>& ByteTable() const { return byteTable_; }

  // Whether byte-wise upper-casing with ByteTable() is exact for this text: always in a
  // single-byte locale; in UTF-8 when the text is ASCII and every byte of it maps within ASCII.
  bool FoldsBytewise(std::string_view text) const;

  // Whether an operand can be looked for byte by byte, in lines without the characters of
  // LeadBytesFoldingInto when case is ignored: every match of its bytes is then a match of
  // whole characters. In UTF-8 that takes valid text, and ASCII when case is ignored.
  bool ComparesBytewise(std::string_view operand, bool caseSensitive) const {
    if (caseSensitive)
      return encoding_ == TextEncoding::SingleByte || IsValidUtf8(operand);
    return FoldsBytewise(operand);
  }

  // Whether text can hold a character whose upper-case form is not ASCII: in UTF-8, text with
  // a byte outside ASCII or an ASCII letter that upper-cases outside it (the Turkish i).
  bool MayFoldOutsideAscii(std::string_view text) const {
    for (unsigned char byte : text)
      if (byte >= 128 || !asciiStaysAscii_[byte])
        return true;
    return false;
  }

  // UTF-8 only: lead bytes of the non-ASCII characters whose upper-case form is one of the
  // ASCII bytes of folded (such as the dotless i, whose upper-case form is I), and those of
  // every four-byte character. A line without any of these bytes can be folded byte-wise when
  // compared with folded.
  std::string LeadBytesFoldingInto(std::string_view folded) const;

 private:
  void FindForeignLeadBytes() const;

  // By the characters of locale, or of the current locale where it is none.
  CaseFolding(TextEncoding encoding, locale_t locale);
  char32_t UpperCase(char32_t codePoint) const;

  TextEncoding encoding_;
  locale_t locale_ = static_cast<locale_t>(nullptr);  // none: the current locale
  std::array<unsigned char, 256> byteTable_{};
  std::array<bool, 128> asciiStaysAscii_{};
  // For each ASCII byte, the lead bytes of non-ASCII characters that upper-case to it. Found
  // when first needed: most runs never need them.
  mutable std::once_flag foreignLeadBytesFound_;
  mutable std::array<std::string, 128> foreignLeadBytes_;
};

}  // namespace sievix::filter
