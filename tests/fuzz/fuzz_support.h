#pragma once
// What the fuzz targets share: the input as text, split into fields, and the check that turns a
// broken property into a finding (libFuzzer keeps the input of any abort).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace sievix::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text cut at each separator: n separators give n + 1 fields.
inline std::vector<std::string_view> SplitAll(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator)) {
    fields.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  fields.push_back(text);
  return fields;
}

// The text cut at the first count - 1 separators into count fields; the last one takes the rest,
// separators included, and fields that are not there are empty.
inline std::vector<std::string_view> SplitFields(std::string_view text, char separator,
                                                 std::size_t count) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos)
      break;
    fields.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  fields.push_back(text);
  fields.resize(count);
  return fields;
}

// Text with every byte outside printable ASCII written as \xHH, for the report of a finding.
inline std::string Shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown.push_back(c);
    } else {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown.append(escaped);
    }
  }
  return shown;
}

// Stops the run with the broken property's description; the details say what was seen.
inline void Check(bool holds, const char* property, const std::string& details = {}) {
  if (holds)
    return;
  std::fprintf(stderr, "\nProperty broken: %s\n%s\n", property, details.c_str());
  std::abort();
}

}  // namespace sievix::fuzz
