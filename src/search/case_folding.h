#pragma once
// Upper-casing under the user's locale (LC_CTYPE), one character for one character. In a UTF-8
// locale a character is a valid UTF-8 sequence, mapped with the simple upper-case mapping
// (towupper); a byte that is not part of a valid sequence is a character of its own that maps
// to itself. In any other locale a character is a byte, mapped with toupper.

#include "text/text_form.h"
#include "text/utf8.h"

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

// Unicode's simple upper-case mapping of a character, whatever the locale.
char32_t UnicodeUpperCase(char32_t codePoint);

// What each of the 256 bytes of a single-byte text stands for, as Unicode code points;
// platform::kNoCharacter for a byte that stands for none.
using ByteCharacters = std::array<char32_t, 256>;

// The characters of a single-byte encoding as the system's converter names it; for a name it
// does not know, ASCII's, every byte from 128 up standing for none.
ByteCharacters SingleByteCharactersOf(const std::string& encodingName);

class CaseFolding {
 public:
  // Snapshot of the current locale's upper-case mapping, kept for the life of the program.
  static const CaseFolding& ForCurrentLocale();

  // UTF-8 text whatever the locale: the current locale's mapping in a UTF-8 locale, Unicode's
  // simple mapping in any other. Kept for the life of the program.
  static const CaseFolding& ForUtf8Text();

  // A single-byte encoding's, as the system's converter names it (see SingleByteUpperCase). Kept
  // for the life of the program.
  static const CaseFolding& ForSingleByteEncoding(const std::string& encodingName);

  // Reads the current locale's mapping; prefer ForCurrentLocale, which builds each one once.
  explicit CaseFolding(TextEncoding encoding);
  // A single-byte encoding's mapping, byte by byte, and the characters its bytes stand for.
  CaseFolding(const std::array<unsigned char, 256>& byteTable, const ByteCharacters& characters);

  TextEncoding Encoding() const { return encoding_; }

  // In a single-byte encoding, what each byte stands for (a pattern is matched against those
  // characters); null in UTF-8.
  const ByteCharacters* Characters() const {
    return encoding_ == TextEncoding::SingleByte ? &characters_ : nullptr;
  }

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
  ByteCharacters characters_{};  // single-byte encodings only
  std::array<bool, 128> asciiStaysAscii_{};
  // For each ASCII byte, the lead bytes of non-ASCII characters that upper-case to it. Found
  // when first needed: most runs never need them.
  mutable std::once_flag foreignLeadBytesFound_;
  mutable std::array<std::string, 128> foreignLeadBytes_;
};

// How the text's case is folded: under the locale's rule for bytes taken as they are; as UTF-8
// for UTF-8 and UTF-16 text, whatever the locale; by the encoding's own characters for a
// single-byte encoding.
const CaseFolding& FoldingForText(const TextForm& form);

// The upper-case form of each byte of a single-byte encoding, by Unicode's mapping of the
// characters it stands for; a byte whose upper-case character the encoding lacks stays as it is.
std::array<unsigned char, 256> SingleByteUpperCase(const std::string& encodingName);

}  // namespace sievix::filter
