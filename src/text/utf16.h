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

// Appends the UTF-16 code units of text (as DecodeUtf16 writes it) to out. A stand-in for an
// odd byte is written as that byte, and then nothing more: it was the input's last byte. Returns
// whether it met one.
bool EncodeUtf16(std::string_view text, bool bigEndian, std::string& out);

}  // namespace sievix::filter
