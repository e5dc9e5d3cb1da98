/*
 * Joins pieces into one string with a single allocation.
 */
#include "text/joined_text.h"

namespace sievix::filter {

std::string JoinedText(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces)
    size += piece.size();
  // Sizing first means that appending never reallocates.
  std::string text;
  text.reserve(size);
  for (const std::string_view piece : pieces)
    text += piece;
  return text;
}

}  // namespace sievix::filter
