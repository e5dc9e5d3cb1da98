#pragma once
// The names sievix-cli's --encoding takes.

#include "input/text_input.h"

#include <optional>
#include <string_view>

namespace sievix::filter {

// The encoding a label names: "auto", "none", "utf-8", "utf-16le", "utf-16be" (in any case, the
// hyphen optional), or a single-byte encoding that the system's converter knows and that keeps
// ASCII as it is ("windows-1252", "iso-8859-15"). Nothing for any other label. Only the
// encoding fields of the result are set.
std::optional<InputDecoding> EncodingFromLabel(std::string_view label);

}  // namespace sievix::filter
