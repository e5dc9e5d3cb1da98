#pragma once
// A text as the line test compares it: upper-cased or not, with where each character starts,
// so that a match never begins or ends inside a character. The straightforward form of the
// test; the engine's fast paths must agree with it.

#include "search/byte_search.h"
#include "search/case_folding.h"

#include <string>
#include <string_view>
#include <vector>

namespace sievix::filter {

struct ComparedText {
  std::string bytes;
  std::vector<bool> characterStarts;  // one flag per byte
};

// Fills out (reusing its storage) with text, upper-cased unless caseSensitive.
void PrepareForComparison(std::string_view text, bool caseSensitive, const CaseFolding& folding,
                          ComparedText& out);

// Whether the operand that searcher finds (byte for byte) occurs in text as a run of whole
// characters; occurrences is room for the search to use.
bool ContainsWholeCharacters(const ComparedText& text, const ByteSearcher& searcher,
                             std::vector<const char*>& occurrences);

}  // namespace sievix::filter
