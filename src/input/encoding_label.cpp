#include "input/encoding_label.h"

#include "platform/posix/ascii_text.h"
#include "platform/posix/locale_text.h"

namespace sievix::filter {

namespace {

// Labels are ASCII: their case is changed the same in every locale.
// The characters of a single-byte encoding that keeps ASCII as it is, or nothing.
std::optional<std::array<char32_t, 256>> AsciiKeepingSingleByte(const std::string& name) {
  std::optional<std::array<char32_t, 256>> characters = platform::SingleByteCharacters(name);
  if (!characters)
    return std::nullopt;
  for (char32_t byte = 0; byte < 128; ++byte) {
    if ((*characters)[byte] != byte)
      return std::nullopt;
  }
  return characters;
}

}  // namespace

std::optional<InputDecoding> EncodingFromLabel(std::string_view label) {
  InputDecoding decoding;
  std::string name = platform::AsciiLowered(label);
  const std::string unhyphened = name.starts_with("utf-") ? "utf" + name.substr(4) : name;
  decoding.encoding = EncodingChoice::Given;
  if (name == "auto") {
    decoding.encoding = EncodingChoice::Auto;
  } else if (name == "none") {
    decoding.encoding = EncodingChoice::None;
  } else if (unhyphened == "utf8") {
    decoding.givenCoding = TextCoding::Utf8;
  } else if (unhyphened == "utf16le") {
    decoding.givenCoding = TextCoding::Utf16Le;
  } else if (unhyphened == "utf16be") {
    decoding.givenCoding = TextCoding::Utf16Be;
  } else if (!name.empty() && AsciiKeepingSingleByte(name)) {
    decoding.givenCoding = TextCoding::SingleByte;
    decoding.givenName = platform::AsciiUppered(name);
  } else {
    return std::nullopt;
  }
  return decoding;
}

}  // namespace sievix::filter
