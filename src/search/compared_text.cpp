/*
 * Builds the plain form of a line for the line test and checks matches against character
 * boundaries. PrepareForComparison fills bytes and one start flag per byte: folded when case is
 * ignored, otherwise copied, with UTF-8 continuation bytes flagged false. ContainsWholeCharacters
 * then searches those bytes and accepts only an occurrence that starts and ends on boundaries.
 */
#include "search/compared_text.h"

namespace sievix::filter {

void PrepareForComparison(std::string_view text, bool caseSensitive, const CaseFolding& folding,
                          ComparedText& out) {
  out.bytes.clear();
  out.characterStarts.clear();
  if (!caseSensitive) {
    folding.Fold(text, out.bytes, &out.characterStarts);
    return;
  }
  out.bytes.assign(text);
  out.characterStarts.assign(text.size(), true);
  if (folding.Encoding() != TextEncoding::Utf8)
    return;
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint;
    const std::size_t length = DecodeUtf8(text.substr(at), codePoint);
    for (std::size_t i = 1; i < length; ++i)
      out.characterStarts[at + i] = false;
    // An invalid byte (length 0) is a character of its own and keeps its flag.
    at += length == 0 ? 1 : length;
  }
}

bool ContainsWholeCharacters(const ComparedText& text, const ByteSearcher& searcher,
                             std::vector<const char*>& occurrences) {
  const char* begin = text.bytes.data();
  const std::size_t end = text.bytes.size();
  if (searcher.Size() == 0)
    return true;
  // Every occurrence, found in one linear pass: one that starts or ends inside a character
  // does not count, and there may be many of those.
  occurrences.clear();
  searcher.FindAll(begin, begin + end, occurrences);
  for (const char* occurrence : occurrences) {
    const auto at = static_cast<std::size_t>(occurrence - begin);
    const std::size_t after = at + searcher.Size();
    // after == end accepts a match that runs to the end of the text, where no flag exists. In "aé"
    // (flags 1, 1, 0), a match of "a\xC3" ends at index 2, which is not a start, so it is turned
    // down.
    if (text.characterStarts[at] && (after == end || text.characterStarts[after]))
      return true;
  }
  return false;
}

}  // namespace sievix::filter
