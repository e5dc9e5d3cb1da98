/*
 * Turns a line or an operand into the bytes that are actually compared, with a flag per byte
 * marking where characters start, and finds an operand only where it begins and ends on those
 * starts.
 */
#include "filter/compared_text.h"

namespace sievix::filter {

void PrepareForComparison(std::string_view text, bool caseSensitive, const CaseFolding& folding,
                          ComparedText& out) {
  out.bytes.clear();
  out.characterStarts.clear();
  if (!caseSensitive) {
    folding.Fold(text, out.bytes, &out.characterStarts);
    return;
  }
  // Case-sensitive text keeps its bytes; in UTF-8 the continuation bytes of each valid sequence
  // are then marked as non-starts, and invalid bytes stay starts.
  out.bytes.assign(text);
  out.characterStarts.assign(text.size(), true);
  if (folding.Encoding() != TextEncoding::Utf8)
    return;
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint;
    const std::size_t length = DecodeUtf8(text.substr(at), codePoint);
    for (std::size_t i = 1; i < length; ++i)
      out.characterStarts[at + i] = false;
    at += length == 0 ? 1 : length;
  }
}

bool ContainsWholeCharacters(const ComparedText& text, std::string_view operand) {
  const std::string_view bytes = text.bytes;
  const std::size_t end = bytes.size();
  for (std::size_t at = bytes.find(operand); at != std::string_view::npos;
       at = bytes.find(operand, at + 1)) {
    const std::size_t after = at + operand.size();
    // The end of bytes has no flag and counts as a boundary. Example: searching C3 in C3 A9 fails,
    // because index 1 is not a start.
    if ((at == end || text.characterStarts[at]) && (after == end || text.characterStarts[after]))
      return true;
  }
  return false;
}

}  // namespace sievix::filter
