#pragma once
// UTF-16 text is searched in a form of UTF-8 that holds every sequence of code units, unpaired
// surrogates included (as WTF-8 does), and written back exactly as its code units stood; an odd
// byte at its end is kept as a stand-in of two bytes that no UTF-8 text holds (0xF8 to 0xFB, then
// a continuation byte) and written back as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sievix::filter {

// The UTF-16 code unit whose two bytes begin at at.
inline std::uint32_t Utf16UnitAt(const unsigned char* at, bool bigEndian) {
  return bigEndian ? (std::uint32_t{at[0]} << 8) | at[1] : (std::uint32_t{at[1]} << 8) | at[0];
}

// How much a conversion took and gave.
struct Converted {
  std::size_t read = 0;
  std::size_t written = 0;
};

// Decodes the UTF-16 code units of [in, in + inSize) into out, as many as fit in outSize bytes
// (a code unit takes up to 3, a pair 4). A high surrogate at the end is left for the next call
// unless final says nothing follows; with final, an odd byte at the end becomes its stand-in.
Converted DecodeUtf16(const char* in, std::size_t inSize, bool bigEndian, bool final, char* out,
                      std::size_t outSize);

// What EncodeUtf16 makes of the stand-in for an odd last byte.
enum class OddByteWritten {
  AsItStood,  // that byte, and then nothing more: it was the input's last byte and is the output's
  AsUnit,     // the unpaired surrogate U+DC00 plus the byte, and the text goes on: other text
              // follows it in the output, which a lone byte would put out of step
};

// Appends the UTF-16 code units of text (as DecodeUtf16 writes it) to out. A stand-in for an
// odd byte is written as oddByte says. Returns whether it met one.
bool EncodeUtf16(std::string_view text, bool bigEndian, std::string& out,
                 OddByteWritten oddByte = OddByteWritten::AsItStood);

// Appends UTF-8 text (of an input that is not UTF-16) to out in UTF-16: each character as its
// code units, and each byte that is not part of a valid UTF-8 character as the unpaired
// surrogate U+DC00 plus the byte (U+DC80 to U+DCFF), as Python's "surrogateescape" takes such
// bytes, so that no byte is lost and each can be told back.
void EncodeUtf16FromUtf8(std::string_view text, bool bigEndian, std::string& out);

// Where the first stand-in for an odd byte lies in text (as DecodeUtf16 writes it), or npos.
// Nothing else in that text has a byte from 0xF8 on.
std::size_t FindOddByteStandIn(std::string_view text);

// The odd byte that the stand-in at text[at] (two bytes) stands for.
inline unsigned char OddByteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(((static_cast<unsigned char>(text[at]) & 0x03u) << 6) |
                                    (static_cast<unsigned char>(text[at + 1]) & 0x3Fu));
}

}  // namespace sievix::filter
