#pragma once
// How the input's bytes are taken as text: as they are, or marked (a byte-order mark) or said to
// be UTF-8, UTF-16 or a single-byte encoding. UTF-16 is searched in a form of UTF-8 that holds
// every sequence of code units, unpaired surrogates included (as WTF-8 does), and written back
// exactly as its code units stood; an odd byte at its end is kept as a stand-in of two bytes
// that no UTF-8 text holds (0xF8 to 0xFB, then a continuation byte) and written back as it was.

#include "filter/byte_source.h"
#include "filter/decompression.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sievix::filter {

enum class TextCoding {
  Bytes,       // as they are, compared under the locale's rule
  Utf8,        // UTF-8, compared as UTF-8 whatever the locale
  Utf16Le,     // UTF-16, little endian
  Utf16Be,     // UTF-16, big endian
  SingleByte,  // a single-byte encoding that keeps ASCII as it is, named in TextForm
};

// The form of an input's text: how it comes in, and so how kept lines go out. Found at the head
// of an input, it tells a reader that starts elsewhere in the same file how to read it.
struct TextForm {
  Compression compression = Compression::None;
  TextCoding coding = TextCoding::Bytes;
  std::string encodingName;  // SingleByte: the name the system's converter knows it by
  bool marked = false;       // the text began with its coding's byte-order mark
};

// The byte-order mark of a coding: UTF-8's three bytes, UTF-16's two; "" for the others.
std::string_view MarkOf(TextCoding coding);

// How many bytes the mark takes at the head of text of that form: 0 if it has none.
std::size_t MarkLength(const TextForm& form);

// The coding whose mark begins head (Utf8, Utf16Le or Utf16Be), else Bytes.
TextCoding MarkedCoding(std::string_view head);

bool IsUtf16(TextCoding coding);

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

// The text of a UTF-16 source, decoded as DecodeUtf16 does.
std::unique_ptr<ByteSource> Utf16Decoder(ByteSource& source, bool bigEndian);

}  // namespace sievix::filter
