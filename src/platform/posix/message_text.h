#pragma once
// Message box text as the program writes it: a lone CR (code 13) breaks the line, and two of
// them give an empty line. Free of Qt so the conversion is tested on its own.

#include <string>
#include <string_view>

namespace sievix::platform {

// The text with every line break as one LF: a CR not followed by LF becomes LF, and a CR LF
// pair becomes one LF. Everything else is kept byte for byte.
std::string MessageBoxText(std::string_view text);

}  // namespace sievix::platform
