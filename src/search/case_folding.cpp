/*
 * Builds the upper-casing that the line test uses and hands out one shared instance per locale or
 * encoding. A CaseFolding maps single bytes through byteTable_ and, in UTF-8, any other character
 * through towupper, either in the current locale or in a locale of its own. KeptFolding caches
 * each folding under a string key behind a mutex, so the costly construction runs once per key.
 * Fold applies the mapping to text, and LeadBytesFoldingInto fills foreignLeadBytes_ on its first
 * call per instance.
 */
#include "search/case_folding.h"

#include "platform/posix/locale_text.h"
#include "text/utf8.h"

#include <cctype>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace sievix::filter {

// Only the exact codeset names "UTF-8" and "utf8" count as UTF-8; any other spelling, or a null
// result, gives SingleByte.
TextEncoding CurrentTextEncoding() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
                 (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)
             ? TextEncoding::Utf8
             : TextEncoding::SingleByte;
}

namespace {

// EncodeUtf8 returns how many bytes it wrote into the local buffer, and only those are appended.
void AppendUtf8(char32_t codePoint, std::string& out) {
  unsigned char bytes[4];
  out.append(reinterpret_cast<const char*>(bytes), EncodeUtf8(codePoint, bytes));
}

// A mapping outside Unicode would not encode; keep the character then.
char32_t Encodable(std::wint_t upper, char32_t codePoint) {
  // Surrogates D800 to DFFF count as outside too, since UTF-8 cannot encode them.
  return upper <= 0x10FFFF && !(upper >= 0xD800 && upper <= 0xDFFF) ? static_cast<char32_t>(upper)
                                                                    : codePoint;
}

// Unicode's case mapping, kept for the program's life; none where the system lacks it.
locale_t UnicodeLocale() {
  // The function-local static runs newlocale once, thread-safely; a null result, where the system
  // has no "C.UTF-8", is kept as well and callers check for it.
  static const locale_t locale =
      ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

char32_t UnicodeUpperCase(char32_t codePoint) {
  const locale_t locale = UnicodeLocale();
  // Without that locale, only ASCII is upper-cased, through std::toupper; every code point from
  // 128 up comes back unchanged.
  if (locale == static_cast<locale_t>(nullptr))
    return codePoint < 128 ? static_cast<char32_t>(std::toupper(static_cast<int>(codePoint)))
                           : codePoint;
  return Encodable(::towupper_l(static_cast<std::wint_t>(codePoint), locale), codePoint);
}

char32_t CaseFolding::UpperCase(char32_t codePoint) const {
  // Without a locale of its own, towupper follows whatever locale is current at the time of the
  // call.
  if (locale_ != static_cast<locale_t>(nullptr))
    return Encodable(::towupper_l(static_cast<std::wint_t>(codePoint), locale_), codePoint);
  return Encodable(std::towupper(static_cast<std::wint_t>(codePoint)), codePoint);
}

ByteCharacters SingleByteCharactersOf(const std::string& encodingName) {
  // A name the platform converter does not know yields ASCII: bytes 0 to 127 stand for themselves,
  // the rest for kNoCharacter.
  if (const std::optional<ByteCharacters> characters = platform::SingleByteCharacters(encodingName))
    return *characters;
  ByteCharacters ascii{};
  for (std::size_t byte = 0; byte < ascii.size(); ++byte)
    ascii[byte] = byte < 128 ? static_cast<char32_t>(byte) : platform::kNoCharacter;
  return ascii;
}

CaseFolding::CaseFolding(const std::array<unsigned char, 256>& byteTable,
                         const ByteCharacters& characters)
    : encoding_(TextEncoding::SingleByte), byteTable_(byteTable), characters_(characters) {
  // Every ASCII flag is true, so MayFoldOutsideAscii flags only bytes from 128 up.
  asciiStaysAscii_.fill(true);
}

const CaseFolding& CaseFolding::ForUtf8Text() {
  // Outside a UTF-8 locale, one static instance bound to UnicodeLocale; if that is null, UpperCase
  // falls back to towupper of the current locale.
  if (CurrentTextEncoding() == TextEncoding::Utf8)
    return ForCurrentLocale();
  static const CaseFolding unicode(TextEncoding::Utf8, UnicodeLocale());
  return unicode;
}

CaseFolding::CaseFolding(TextEncoding encoding)
    : CaseFolding(encoding, static_cast<locale_t>(nullptr)) {}

CaseFolding::CaseFolding(TextEncoding encoding, locale_t locale)
    : encoding_(encoding), locale_(locale) {
  // The identity table comes first, so in UTF-8 every byte from 128 up, and every ASCII byte whose
  // upper case leaves ASCII, maps to itself.
  for (int byte = 0; byte < 256; ++byte)
    byteTable_[byte] = static_cast<unsigned char>(byte);
  if (encoding_ == TextEncoding::SingleByte) {
    for (int byte = 0; byte < 256; ++byte)
      byteTable_[byte] = static_cast<unsigned char>(std::toupper(byte));
    characters_ = SingleByteCharactersOf(platform::LocaleEncodingName());
    asciiStaysAscii_.fill(true);
    return;
  }
  // In a Turkish UTF-8 locale 'i' upper-cases to U+0130, so asciiStaysAscii_['i'] is false and
  // byteTable_['i'] stays 'i'.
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
    // Jumps over the surrogate range, which holds no characters to encode.
    if (c == 0xD800)
      c = 0xE000;
    const char32_t upper = UpperCase(c);
    // Only characters that upper-case into ASCII matter: U+0131, the dotless i, becomes 'I', so
    // its lead byte 0xC4 is recorded under 'I'.
    if (upper >= 128)
      continue;
    std::string encoded;
    AppendUtf8(c, encoded);
    std::string& leads = foreignLeadBytes_[upper];
    if (leads.find(encoded[0]) == std::string::npos)
      leads.push_back(encoded[0]);
  }
}

namespace {

// Each folding is built once and kept for the life of the program under its key: building one
// walks every code point.
template <typename Make>
const CaseFolding& KeptFolding(const std::string& key, Make make) {
  // These statics belong to each instantiation, so each distinct Make lambda type gets its own
  // mutex and map; the key prefixes keep entries apart as well.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CaseFolding>> kept;
  const std::lock_guard lock(mutex);
  // operator[] inserts an empty pointer for a new key, and make runs under the lock, so concurrent
  // callers of one key build it once; the map never erases, so returned references stay valid.
  std::unique_ptr<CaseFolding>& folding = kept[key];
  if (!folding)
    folding = make();
  return *folding;
}

}  // namespace

const CaseFolding& CaseFolding::ForCurrentLocale() {
  // A null argument only queries LC_CTYPE. A later change of locale gives a new key and a new
  // folding, while foldings handed out earlier stay alive.
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  const TextEncoding encoding = CurrentTextEncoding();
  const std::string key = "locale " + std::string(name != nullptr ? name : "") + '\n' +
                          (encoding == TextEncoding::Utf8 ? "utf8" : "bytes");
  return KeptFolding(key, [&] { return std::make_unique<CaseFolding>(encoding); });
}

const CaseFolding& CaseFolding::ForSingleByteEncoding(const std::string& encodingName) {
  return KeptFolding("encoding " + encodingName, [&] {
    return std::make_unique<CaseFolding>(SingleByteUpperCase(encodingName),
                                         SingleByteCharactersOf(encodingName));
  });
}

const CaseFolding& FoldingForText(const TextForm& form) {
  // UTF-16 text shares the UTF-8 folding; Bytes falls through to the current locale.
  switch (form.coding) {
    case TextCoding::Bytes:
      break;
    case TextCoding::Utf8:
    case TextCoding::Utf16Le:
    case TextCoding::Utf16Be:
      return CaseFolding::ForUtf8Text();
    case TextCoding::SingleByte:
      return CaseFolding::ForSingleByteEncoding(form.encodingName);
  }
  return CaseFolding::ForCurrentLocale();
}

std::array<unsigned char, 256> SingleByteUpperCase(const std::string& encodingName) {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    table[byte] = static_cast<unsigned char>(byte);
  const std::optional<std::array<char32_t, 256>> characters =
      platform::SingleByteCharacters(encodingName);
  if (!characters)
    return table;
  // emplace keeps the first byte seen for a code point, so when two bytes stand for one character
  // the lower byte wins.
  std::map<char32_t, unsigned char> byteOf;
  for (int byte = 0; byte < 256; ++byte)
    byteOf.emplace((*characters)[byte], static_cast<unsigned char>(byte));
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t character = (*characters)[byte];
    if (character == platform::kNoCharacter)
      continue;
    // In Latin-1, byte 0xE9 (é) finds U+00C9 at byte 0xC9 and maps there; a byte whose upper-case
    // character has no byte keeps itself.
    if (const auto found = byteOf.find(UnicodeUpperCase(character)); found != byteOf.end())
      table[byte] = found->second;
  }
  return table;
}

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
    // An invalid sequence is taken as a one-byte character.
    if (length == 0) {
      out.push_back(text[0]);  // not valid UTF-8: the byte stands for itself
      length = 1;
    } else if (codePoint < 128 && asciiStaysAscii_[codePoint]) {
      out.push_back(static_cast<char>(byteTable_[codePoint]));
    } else {
      AppendUtf8(UpperCase(codePoint), out);
    }
    // UpperCase always gives one encodable character, so out grew by at least one byte. 'é' (C3
    // A9) becomes 'É' (C3 89), whose flags are true then false.
    if (characterStarts != nullptr) {
      characterStarts->push_back(true);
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
  if (encoding_ != TextEncoding::Utf8 || folded.empty())
    return leads;
  // call_once fills the mutable foreignLeadBytes_ once and thread-safely, though the method is
  // const.
  std::call_once(foreignLeadBytesFound_, [this] { FindForeignLeadBytes(); });
  // F0 to F4 lead every four-byte sequence and are always included.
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
