// UTF-16 to the form the search reads, and back. The input is
//   OP BYTES
// O is the byte order (l little endian, b big endian); P, a Number (fuzz_support.h), is how many
// bytes (less one) a slow source hands out at a time and a slow reader asks for; BYTES are the
// code units, any bytes at all.
// Properties:
// - decoded at once, every byte is taken, into sequences of the form text_coding.h describes: a
//   character, a lone surrogate, or at the very end the stand-in for an odd byte; never a high
//   surrogate's sequence right before a low one's, which together are one character;
// - a line end in the text is exactly a code unit of the line end: CR for 0x000D, LF for 0x000A;
// - encoded back, whole or in the pieces that lines make, it is the same bytes, byte for byte;
// - the decoder over a slow source, read by a slow reader, gives the same text;
// - where other text follows it in the output, the odd byte is written as the unit U+DC00 plus
//   the byte, and the rest as before;
// - BYTES as the text of an input that is not UTF-16, written in UTF-16 and decoded again, tell
//   back every byte: its UTF-8 characters as they were, each other byte from the unit U+DC00 plus
//   that byte.

#include "drained_source.h"
#include "fuzz_support.h"
#include "input/utf16_decoder.h"
#include "text/text_form.h"
#include "text/utf16.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

using sievix::filter::DecodeUtf16;
using sievix::filter::EncodeUtf16;
using sievix::fuzz::Check;
using sievix::fuzz::Shown;

std::uint32_t UnitAt(std::string_view bytes, std::size_t at, bool bigEndian) {
  const auto first = static_cast<unsigned char>(bytes[at]);
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  return bigEndian ? (std::uint32_t{first} << 8) | second : (std::uint32_t{second} << 8) | first;
}

// The length of the sequence at text[at] and its value, or 0 when none begins there; stand-in
// says whether it is the stand-in for an odd byte.
std::size_t SequenceAt(std::string_view text, std::size_t at, std::uint32_t& value, bool& standIn) {
  const auto lead = static_cast<unsigned char>(text[at]);
  struct Form {
    unsigned char first, last, bits;
    std::size_t length;
    std::uint32_t least;
  };
  static constexpr Form kForms[] = {{0x00, 0x7F, 0x7F, 1, 0},
                                    {0xC2, 0xDF, 0x1F, 2, 0x80},
                                    {0xE0, 0xEF, 0x0F, 3, 0x800},
                                    {0xF0, 0xF4, 0x07, 4, 0x10000},
                                    {0xF8, 0xFB, 0x03, 2, 0}};
  for (const Form& form : kForms) {
    if (lead < form.first || lead > form.last || text.size() - at < form.length)
      continue;
    value = lead & form.bits;
    for (std::size_t i = 1; i < form.length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80)
        return 0;
      value = (value << 6) | (next & 0x3Fu);
    }
    standIn = form.first == 0xF8;
    const bool inRange = standIn ? value <= 0xFF : value >= form.least && value <= 0x10FFFF;
    return inRange ? form.length : 0;
  }
  return 0;
}

template <typename Seen>
void CheckForm(std::string_view text, const Seen& seen) {
  bool afterHighSurrogate = false;
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t value = 0;
    bool standIn = false;
    const std::size_t length = SequenceAt(text, at, value, standIn);
    Check(length > 0, "decoded text holds only whole sequences", [&] {
      return seen() + ": at byte " + std::to_string(at) + " of \"" + Shown(text) + "\"";
    });
    Check(!standIn || at + length == text.size(), "the stand-in for an odd byte comes last", seen);
    const bool low = !standIn && value >= 0xDC00 && value <= 0xDFFF;
    Check(!(afterHighSurrogate && low), "a surrogate pair is decoded as one character",
          [&] { return seen() + ": at byte " + std::to_string(at); });
    afterHighSurrogate = !standIn && value >= 0xD800 && value <= 0xDBFF;
    at += length;
  }
}

std::size_t Count(std::string_view text, char c) {
  std::size_t count = 0;
  for (const char each : text)
    count += each == c ? 1 : 0;
  return count;
}

// Encoded in pieces that end after each line end, as the output stage is given kept lines.
std::string EncodedByLines(std::string_view text, bool bigEndian) {
  std::string encoded;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    if (EncodeUtf16(text.substr(0, length), bigEndian, encoded))
      break;
    text.remove_prefix(length);
  }
  return encoded;
}

// The bytes that text (decoded UTF-16) tells back: each unpaired surrogate from U+DC80 to U+DCFF
// as the byte it escapes, every other sequence as it stands.
std::string BytesToldBack(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t value = 0;
    bool standIn = false;
    const std::size_t length = std::max<std::size_t>(1, SequenceAt(text, at, value, standIn));
    if (!standIn && value >= 0xDC80 && value <= 0xDCFF)
      bytes += static_cast<char>(value & 0xFF);
    else
      bytes += text.substr(at, length);
    at += length;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = sievix::fuzz::AsText(data, size);
  const bool bigEndian = sievix::fuzz::Choice(input, 0, "lb") == 1;
  const std::size_t slow = sievix::fuzz::Number(input, 1, 0) + 1;
  const std::string_view bytes = input.substr(std::min<std::size_t>(input.size(), 2));
  const auto seen = [&] {
    return std::string(bigEndian ? "big" : "little") + " endian, input \"" + Shown(input) + "\"";
  };

  // A code unit takes up to 3 bytes, a pair of them 4, the odd byte 2.
  std::string text(bytes.size() * 3 / 2 + 2, '\0');
  const sievix::filter::Converted once =
      DecodeUtf16(bytes.data(), bytes.size(), bigEndian, true, text.data(), text.size());
  Check(once.read == bytes.size(), "every byte is decoded", seen);
  text.resize(once.written);
  CheckForm(text, seen);

  std::size_t crUnits = 0;
  std::size_t lfUnits = 0;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    crUnits += UnitAt(bytes, at, bigEndian) == '\r' ? 1 : 0;
    lfUnits += UnitAt(bytes, at, bigEndian) == '\n' ? 1 : 0;
  }
  Check(Count(text, '\r') == crUnits && Count(text, '\n') == lfUnits,
        "the text's line ends are the code units of line ends", seen);

  std::string back;
  const bool oddByte = EncodeUtf16(text, bigEndian, back);
  Check(back == bytes && oddByte == (bytes.size() % 2 == 1),
        "encoded back, the text is the same bytes",
        [&] { return seen() + ": \"" + Shown(back) + "\""; });
  Check(EncodedByLines(text, bigEndian) == bytes, "encoded a line at a time, the same bytes", seen);

  std::string followed;
  EncodeUtf16(text, bigEndian, followed, sievix::filter::OddByteWritten::AsUnit);
  std::string expected(bytes);
  if (bytes.size() % 2 == 1) {
    const auto odd = static_cast<unsigned char>(expected.back());
    expected.back() = static_cast<char>(bigEndian ? 0xDC : odd);
    expected += static_cast<char>(bigEndian ? odd : 0xDC);
  }
  Check(followed == expected, "an odd byte that other text follows is the unit U+DC00 plus it",
        [&] { return seen() + ": \"" + Shown(followed) + "\""; });

  std::string escaped;
  sievix::filter::EncodeUtf16FromUtf8(bytes, bigEndian, escaped);
  std::string decoded(escaped.size() * 3 / 2 + 2, '\0');
  decoded.resize(
      DecodeUtf16(escaped.data(), escaped.size(), bigEndian, true, decoded.data(), decoded.size())
          .written);
  Check(BytesToldBack(decoded) == bytes,
        "text that is not UTF-16, written in UTF-16, tells back every byte",
        [&] { return seen() + ": \"" + Shown(escaped) + "\""; });

  sievix::fuzz::PiecewiseSource source(bytes, slow);
  const std::unique_ptr<sievix::filter::ByteSource> decoder =
      sievix::filter::Utf16Decoder(source, bigEndian);
  const sievix::fuzz::Drained slowly =
      sievix::fuzz::Drain(*decoder, slow, text.size() + 1, text.size() + 1);
  Check(slowly.ended && !slowly.failure && slowly.text == text,
        "decoded from a slow source by a slow reader, the same text",
        [&] { return seen() + ": \"" + Shown(slowly.text) + "\""; });
  return 0;
}
