/*
 * Maps each coding to its byte-order mark, and finds which mark, if any, begins an input's head.
 */
#include "text/text_form.h"

namespace sievix::filter {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf"sv;
constexpr std::string_view kUtf16LeMark = "\xff\xfe"sv;
constexpr std::string_view kUtf16BeMark = "\xfe\xff"sv;

}  // namespace

std::string_view MarkOf(TextCoding coding) {
  switch (coding) {
    case TextCoding::Utf8:
      return kUtf8Mark;
    case TextCoding::Utf16Le:
      return kUtf16LeMark;
    case TextCoding::Utf16Be:
      return kUtf16BeMark;
    // Bytes and SingleByte have no mark, so the switch falls through to the empty view.
    case TextCoding::Bytes:
    case TextCoding::SingleByte:
      break;
  }
  return "";
}

std::size_t MarkLength(const TextForm& form) {
  // An unmarked form takes 0 bytes even when its coding has a mark.
  return form.marked ? MarkOf(form.coding).size() : 0;
}

TextCoding MarkedCoding(std::string_view head) {
  for (const TextCoding coding : {TextCoding::Utf8, TextCoding::Utf16Le, TextCoding::Utf16Be}) {
    // A head shorter than a mark cannot start with it.
    if (head.starts_with(MarkOf(coding)))
      return coding;
  }
  return TextCoding::Bytes;
}

bool IsUtf16(TextCoding coding) {
  return coding == TextCoding::Utf16Le || coding == TextCoding::Utf16Be;
}

}  // namespace sievix::filter
