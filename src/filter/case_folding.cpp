/*
 * Decodes UTF-8 and builds upper-casing snapshots for the locale, which the filter uses to compare
 * text while ignoring case. A CaseFolding holds a byte table and, in UTF-8, a flag for each ASCII
 * byte that says whether its upper case stays ASCII. Fold walks text one character at a time
 * through these and sends every other character to towupper. ForCurrentLocale caches one snapshot
 * per locale name and encoding under a mutex, and ForUtf8Text either reuses that snapshot or
 * builds one from C.UTF-8. The table of foreign lead bytes is built once, on the first call to
 * LeadBytesFoldingInto.
 */
#include "filter/case_folding.h"

#include <cctype>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <map>
#include <memory>
#include <mutex>

namespace sievix::filter {

// Only the exact codeset names UTF-8 and utf8 count as UTF-8; any other spelling, or a null
// answer, gives SingleByte.
TextEncoding CurrentTextEncoding() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
                 (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)
             ? TextEncoding::Utf8
             : TextEncoding::SingleByte;
}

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
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
  // Example: bytes C3 A9 give value 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80,
  // so the length is 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of text fails instead of reading past it.
  if (text.size() < length)
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80)
      return 0;
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past 0x10FFFF that an F4
  // lead can still reach, and surrogates.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  codePoint = value;
  return length;
}

// Empty text is valid; one undecodable sequence anywhere makes the whole text invalid.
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

namespace {

void AppendUtf8(char32_t codePoint, std::string& out) {
  unsigned char bytes[4];
  out.append(reinterpret_cast<const char*>(bytes), EncodeUtf8(codePoint, bytes));
}

// A mapping outside Unicode would not encode; keep the character then.
char32_t Encodable(std::wint_t upper, char32_t codePoint) {
  return upper <= 0x10FFFF && !(upper >= 0xD800 && upper <= 0xDFFF) ? static_cast<char32_t>(upper)
                                                                    : codePoint;
}

// Unicode's case mapping, kept for the program's life; none where the system lacks it.
locale_t UnicodeLocale() {
  // Created on the first call and never freed; if newlocale cannot build C.UTF-8 it returns null,
  // and callers then fall back.
  static const locale_t locale =
      ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

char32_t UnicodeUpperCase(char32_t codePoint) {
  const locale_t locale = UnicodeLocale();
  // Without the Unicode locale, only ASCII is mapped, through the current locale's toupper; every
  // other code point stays as it is.
  if (locale == static_cast<locale_t>(nullptr))
    return codePoint < 128 ? static_cast<char32_t>(std::toupper(static_cast<int>(codePoint)))
                           : codePoint;
  return Encodable(::towupper_l(static_cast<std::wint_t>(codePoint), locale), codePoint);
}

// A null locale_ means the current locale, which towupper reads at each call.
char32_t CaseFolding::UpperCase(char32_t codePoint) const {
  if (locale_ != static_cast<locale_t>(nullptr))
    return Encodable(::towupper_l(static_cast<std::wint_t>(codePoint), locale_), codePoint);
  return Encodable(std::towupper(static_cast<std::wint_t>(codePoint)), codePoint);
}

// Every ASCII byte is marked as staying ASCII, so MayFoldOutsideAscii flags only bytes of 128 and
// above, and Fold uses the table alone.
CaseFolding::CaseFolding(const std::array<unsigned char, 256>& byteTable)
    : encoding_(TextEncoding::SingleByte), byteTable_(byteTable) {
  asciiStaysAscii_.fill(true);
}

// If C.UTF-8 is unavailable, UnicodeLocale is null and this snapshot falls back to the current
// locale's towupper.
const CaseFolding& CaseFolding::ForUtf8Text() {
  if (CurrentTextEncoding() == TextEncoding::Utf8)
    return ForCurrentLocale();
  static const CaseFolding unicode(TextEncoding::Utf8, UnicodeLocale());
  return unicode;
}

CaseFolding::CaseFolding(TextEncoding encoding)
    : CaseFolding(encoding, static_cast<locale_t>(nullptr)) {}

CaseFolding::CaseFolding(TextEncoding encoding, locale_t locale)
    : encoding_(encoding), locale_(locale) {
  // Starts as the identity table, so in UTF-8 every byte not overwritten below maps to itself.
  for (int byte = 0; byte < 256; ++byte)
    byteTable_[byte] = static_cast<unsigned char>(byte);
  if (encoding_ == TextEncoding::SingleByte) {
    for (int byte = 0; byte < 256; ++byte)
      byteTable_[byte] = static_cast<unsigned char>(std::toupper(byte));
    asciiStaysAscii_.fill(true);
    return;
  }
  // Only ASCII characters whose upper case is also ASCII enter the table. The others, such as i
  // under a Turkish locale, are flagged so that Fold and MayFoldOutsideAscii send them through
  // UpperCase.
  for (char32_t c = 0; c < 128; ++c) {
    const char32_t upper = UpperCase(c);
    asciiStaysAscii_[c] = upper < 128;
    if (upper < 128)
      byteTable_[c] = static_cast<unsigned char>(upper);
  }
}

void CaseFolding::FindForeignLeadBytes() const {
  // Only the characters of two and three bytes are looked at, which takes a fraction of a
  // millisecond; every lead byte of a four-byte character counts as foreign instead, so that
  // lines holding one are compared the exact way.
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    // Skips the surrogate range D800 to DFFF; the loop carries on at E000.
    if (c == 0xD800)
      c = 0xE000;
    const char32_t upper = UpperCase(c);
    if (upper >= 128)
      continue;
    std::string encoded;
    AppendUtf8(c, encoded);
    // Each lead byte is stored once per ASCII result.
    std::string& leads = foreignLeadBytes_[upper];
    if (leads.find(encoded[0]) == std::string::npos)
      leads.push_back(encoded[0]);
  }
}

const CaseFolding& CaseFolding::ForCurrentLocale() {
  // One snapshot per locale: building one walks every code point once.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CaseFolding>> snapshots;
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  const TextEncoding encoding = CurrentTextEncoding();
  // The key joins the LC_CTYPE name with the encoding, so one name under two codesets gets two
  // snapshots; a null name gives an empty name part.
  std::string key = std::string(name != nullptr ? name : "") + '\n' +
                    (encoding == TextEncoding::Utf8 ? "utf8" : "bytes");
  // The lock covers both the lookup and the build, so concurrent first calls build one snapshot.
  // Returned references stay valid because entries are never removed.
  std::lock_guard lock(mutex);
  auto& snapshot = snapshots[key];
  if (!snapshot)
    snapshot = std::make_unique<CaseFolding>(encoding);
  return *snapshot;
}

// Example in UTF-8 with characterStarts, where é maps to É: "aé" appends A with the flag true,
// then C3 89 with the flags true and false.
void CaseFolding::Fold(std::string_view text, std::string& out,
                       std::vector<bool>* characterStarts) const {
  if (encoding_ == TextEncoding::SingleByte) {
    for (unsigned char byte : text)
      out.push_back(static_cast<char>(byteTable_[byte]));
    if (characterStarts != nullptr)
      characterStarts->resize(characterStarts->size() + text.size(), true);
    return;
  }
  while (!text.empty()) {
    const std::size_t before = out.size();
    char32_t codePoint;
    std::size_t length = DecodeUtf8(text, codePoint);
    if (length == 0) {
      out.push_back(text[0]);  // not valid UTF-8: the byte stands for itself
      length = 1;
    } else if (codePoint < 128 && asciiStaysAscii_[codePoint]) {
      out.push_back(static_cast<char>(byteTable_[codePoint]));
    } else {
      AppendUtf8(UpperCase(codePoint), out);
    }
    if (characterStarts != nullptr) {
      characterStarts->push_back(true);
      // The flags are counted from what was appended to out, because an upper-case form can have a
      // different byte length from its source.
      characterStarts->resize(characterStarts->size() + (out.size() - before - 1), false);
    }
    text.remove_prefix(length);
  }
}

bool CaseFolding::FoldsBytewise(std::string_view text) const {
  return encoding_ == TextEncoding::SingleByte || !MayFoldOutsideAscii(text);
}

std::string CaseFolding::LeadBytesFoldingInto(std::string_view folded) const {
  std::string leads;
  // Outside UTF-8, or when folded is empty, the result is empty.
  if (encoding_ != TextEncoding::Utf8 || folded.empty())
    return leads;
  // call_once builds the table exactly once, even when several threads share the snapshot.
  std::call_once(foreignLeadBytesFound_, [this] { FindForeignLeadBytes(); });
  leads = "\xF0\xF1\xF2\xF3\xF4";  // four-byte characters, see FindForeignLeadBytes
  for (unsigned char byte : folded) {
    if (byte >= 128)
      continue;
    for (char lead : foreignLeadBytes_[byte])
      if (leads.find(lead) == std::string::npos)
        leads.push_back(lead);
  }
  return leads;
}

}  // namespace sievix::filter
