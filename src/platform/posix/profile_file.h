#pragma once
// Profile (INI) files with the semantics a Windows copy of the program gets from its profile
// services, so that one settings file serves both: a section line "[name]" followed by
// "key=value" lines. Section and key names are compared without regard to case (ASCII), blanks
// around names and values are ignored, the first matching section and key win, and lines starting
// with ";" are comments. Nothing here raises; a malformed file reads as far as it makes sense.
// Of a file larger than 64 KiB only the lines that end within its first 64 KiB count: the rest is
// taken as absent, and is gone once the file is written.

#include <cstddef>
#include <string>
#include <string_view>

namespace sievix::platform {

// The value of key in section of the file at path, as a buffer of bufferSize characters would
// receive it: cut at a NUL and to bufferSize - 1 characters. One pair of matching quotes (" or ')
// around the value is dropped. When the file, the section or the key is missing the default text
// comes back instead (trailing blanks removed, cut the same way).
std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultText, const std::string& path,
                              std::size_t bufferSize);

// Sets key in section to value. Creates the file (CR LF line ends) and the section when they are
// missing, replaces the first entry of the key in place and keeps every other line, and the
// file's own line ends, as they were. The new text goes to a temporary file in the same folder
// that is renamed over the old one, so a failure never leaves a half-written file. A file that is
// read-only to us is left alone, as on Windows, although the rename could replace it; for root,
// whom no permission stops, that is a file whose mode gives the class root falls in (owner,
// group or others) no write. False when the file could not be written or
// is read-only, or when a name or the value would break the file's lines (line breaks or NUL
// bytes anywhere, "]" in the section, "=" in the key, an empty section or key).
[[nodiscard]] bool WriteProfileString(std::string_view section, std::string_view key,
                                      std::string_view value, const std::string& path);

}  // namespace sievix::platform
