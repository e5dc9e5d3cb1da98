#pragma once
// Messages made of literal pieces and names.

#include <initializer_list>
#include <string>
#include <string_view>

namespace sievix::filter {

// The pieces one after another. Out of line on purpose: a literal appended inline is copied in
// 16-byte pieces that lie side by side in the program, where lintian's spelling check reads words
// cut short ("characte"); given here, each literal stays whole.
std::string JoinedText(std::initializer_list<std::string_view> pieces);

}  // namespace sievix::filter
