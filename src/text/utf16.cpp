#include "text/utf16.h"

#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sievix::filter {

namespace {

// The first and last byte of the stand-in for an odd last byte of UTF-16.
constexpr unsigned char kOddByteLead = 0xF8;
constexpr unsigned char kOddByteLeadLast = 0xFB;
// A byte that no character holds, written as an unpaired low surrogate: this plus the byte.
constexpr std::uint32_t kEscapedByteUnit = 0xDC00;

bool IsHighSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The high byte goes first for big endian, the low byte first otherwise: 0xDC41 gives DC 41 or 41
// DC.
void PutUnit(std::uint32_t unit, bool bigEndian, unsigned char* out) {
  const auto high = static_cast<unsigned char>(unit >> 8);
  const auto low = static_cast<unsigned char>(unit & 0xFF);
  out[0] = bigEndian ? high : low;
  out[1] = bigEndian ? low : high;
}

#if defined(__SSE2__)
// Sixteen code units that are all ASCII, as sixteen bytes; false when one is not.
bool DecodeAsciiUnits(const unsigned char* in, bool bigEndian, unsigned char* out) {
  // Thirty-two bytes are sixteen units; for big endian the bytes of each 16-bit lane are swapped,
  // so that every lane holds the unit's value.
  __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
  if (bigEndian) {
    first = _mm_or_si128(_mm_slli_epi16(first, 8), _mm_srli_epi16(first, 8));
    second = _mm_or_si128(_mm_slli_epi16(second, 8), _mm_srli_epi16(second, 8));
  }
  const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
  // A unit is ASCII when its bits above 0x7F are clear; OR-ing both halves tests all sixteen at
  // once, and nothing is stored when one fails.
  const __m128i outside = _mm_and_si128(_mm_or_si128(first, second), notAscii);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF)
    return false;
  // Every lane is below 0x80, so the saturating pack keeps each value exactly, as one byte.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
  return true;
}

// Sixteen ASCII bytes as sixteen code units; false when one is not ASCII.
bool EncodeAsciiBytes(const unsigned char* in, bool bigEndian, unsigned char* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  // movemask gathers each byte's top bit, so any byte of 0x80 or more makes the mask nonzero.
  if (_mm_movemask_epi8(bytes) != 0)
    return false;
  const __m128i zero = _mm_setzero_si128();
  // Pairing each byte with a zero byte, after it for little endian and before it for big endian,
  // makes it a unit.
  const __m128i low = bigEndian ? _mm_unpacklo_epi8(zero, bytes) : _mm_unpacklo_epi8(bytes, zero);
  const __m128i high = bigEndian ? _mm_unpackhi_epi8(zero, bytes) : _mm_unpackhi_epi8(bytes, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
  return true;
}
#endif

// The length of the sequence at text[at] as DecodeUtf16 writes it, and its value: a code point,
// a lone surrogate, or (for a stand-in) the odd byte. 0 for a byte that begins none.
std::size_t SequenceAt(std::string_view text, std::size_t at, std::uint32_t& value) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length;
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  if (lead >= 0xC0 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u;
  } else if (lead >= kOddByteLead && lead <= kOddByteLeadLast) {
    length = 2, value = lead & 0x03u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of text, or a following byte that is not 10xxxxxx, gives 0.
  if (text.size() - at < length)
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80)
      return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  return length;
}

}  // namespace

Converted DecodeUtf16(const char* in, std::size_t inSize, bool bigEndian, bool final, char* out,
                      std::size_t outSize) {
  const auto* from = reinterpret_cast<const unsigned char*>(in);
  auto* to = reinterpret_cast<unsigned char*>(out);
  std::size_t read = 0;
  std::size_t written = 0;
  constexpr std::size_t kLongest = 4;  // the bytes of the longest sequence one step writes
  // Each step needs two input bytes and room for four output bytes; whatever does not fit is left
  // for the next call.
  while (inSize - read >= 2 && outSize - written >= kLongest) {
#if defined(__SSE2__)
    while (inSize - read >= 32 && outSize - written >= 16 &&
           DecodeAsciiUnits(from + read, bigEndian, to + written)) {
      read += 32;
      written += 16;
    }
    // The ASCII runs may have used up the input or the room, so the step's own bounds are checked
    // again.
    if (inSize - read < 2 || outSize - written < kLongest)
      break;
#endif
    const std::uint32_t unit = Utf16UnitAt(from + read, bigEndian);
    if (IsHighSurrogate(unit)) {
      // read stops before the unit, so the caller passes it again together with the bytes that
      // follow.
      if (inSize - read < 4 && !final)
        break;  // its partner may come with the next bytes
      if (inSize - read >= 4) {
        const std::uint32_t next = Utf16UnitAt(from + read + 2, bigEndian);
        if (IsLowSurrogate(next)) {
          // A pair gives one code point: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          written += EncodeUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), to + written);
          read += 4;
          continue;
        }
      }
    }
    // A lone surrogate, or a high one at the end of final input, is written as its own value like
    // any other unit.
    written += EncodeUtf8(unit, to + written);
    read += 2;
  }
  if (final && inSize - read == 1 && outSize - written >= 2) {
    const unsigned char odd = from[read];
    // The lead carries the byte's top two bits and the next byte its low six: 0x41 gives 0xF9
    // 0x81.
    to[written++] = static_cast<unsigned char>(kOddByteLead | (odd >> 6));
    to[written++] = static_cast<unsigned char>(0x80 | (odd & 0x3F));
    ++read;
  }
  return {read, written};
}

bool EncodeUtf16(std::string_view text, bool bigEndian, std::string& out,
                 OddByteWritten oddByteWritten) {
  const std::size_t start = out.size();
  // No sequence takes more bytes in UTF-16 than twice its own.
  out.resize(start + 2 * text.size());
  auto* to = reinterpret_cast<unsigned char*>(out.data() + start);
  std::size_t written = 0;
  std::size_t at = 0;
  bool oddByte = false;
  while (at < text.size()) {
#if defined(__SSE2__)
    while (text.size() - at >= 16 &&
           EncodeAsciiBytes(reinterpret_cast<const unsigned char*>(text.data() + at), bigEndian,
                            to + written)) {
      at += 16;
      written += 32;
    }
    // Once the ASCII runs reach the end of text, the loop must stop here, because SequenceAt would
    // otherwise read text[at] past the end.
    if (at == text.size())
      break;
#endif
    std::uint32_t value = 0;
    const std::size_t length = SequenceAt(text, at, value);
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 0) {
      // Never written by the decoder: kept as a unit of the byte's own value.
      PutUnit(lead, bigEndian, to + written);
      written += 2;
      ++at;
    } else if (lead >= kOddByteLead && lead <= kOddByteLeadLast) {
      oddByte = true;
      if (oddByteWritten == OddByteWritten::AsItStood) {
        to[written++] = static_cast<unsigned char>(value);
        break;
      }
      // Otherwise the byte goes out as an unpaired low surrogate: 0x41 becomes 0xDC41.
      PutUnit(kEscapedByteUnit | value, bigEndian, to + written);
      written += 2;
      at += length;
    } else if (value >= 0x10000) {
      // A code point past 0xFFFF splits into a pair: 0x1F600 gives 0xD800 + 0x3D = 0xD83D and
      // 0xDC00 + 0x200 = 0xDE00.
      PutUnit(0xD800 + ((value - 0x10000) >> 10), bigEndian, to + written);
      PutUnit(0xDC00 + ((value - 0x10000) & 0x3FF), bigEndian, to + written + 2);
      written += 4;
      at += length;
    } else {
      // Values below 0x10000, lone surrogates that the decoder wrote among them, go out as one
      // unit each.
      PutUnit(value, bigEndian, to + written);
      written += 2;
      at += length;
    }
  }
  // Shrinks out from the reserved bound to what was actually written.
  out.resize(start + written);
  return oddByte;
}

void EncodeUtf16FromUtf8(std::string_view text, bool bigEndian, std::string& out) {
  const std::size_t start = out.size();
  // A character takes no more bytes in UTF-16 than in UTF-8, an escaped byte two.
  out.resize(start + 2 * text.size());
  auto* to = reinterpret_cast<unsigned char*>(out.data() + start);
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < text.size()) {
#if defined(__SSE2__)
    while (text.size() - at >= 16 &&
           EncodeAsciiBytes(reinterpret_cast<const unsigned char*>(text.data() + at), bigEndian,
                            to + written)) {
      at += 16;
      written += 32;
    }
    if (at == text.size())
      break;
#endif
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(text.substr(at), codePoint);
    if (length == 0) {
      // Unlike in EncodeUtf16, a byte that begins no sequence becomes 0xDC00 plus its value, so
      // 0xFF is written as 0xDCFF.
      PutUnit(kEscapedByteUnit | static_cast<unsigned char>(text[at]), bigEndian, to + written);
      written += 2;
      ++at;
    } else if (codePoint >= 0x10000) {
      PutUnit(0xD800 + ((codePoint - 0x10000) >> 10), bigEndian, to + written);
      PutUnit(0xDC00 + ((codePoint - 0x10000) & 0x3FF), bigEndian, to + written + 2);
      written += 4;
      at += length;
    } else {
      PutUnit(codePoint, bigEndian, to + written);
      written += 2;
      at += length;
    }
  }
  out.resize(start + written);
}

std::size_t FindOddByteStandIn(std::string_view text) {
  // Any byte from 0xF8 up counts, so the result is the offset of the first such byte, or npos when
  // there is none.
  const auto found = std::find_if(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= kOddByteLead;
  });
  return found == text.end() ? std::string_view::npos
                             : static_cast<std::size_t>(found - text.begin());
}

}  // namespace sievix::filter
