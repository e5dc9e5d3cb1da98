#pragma once
// What the fuzz targets share: the input as text, split into fields, options read from it, the
// check that turns a broken property into a finding (libFuzzer keeps the input of any abort),
// and a folder for the files a target makes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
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
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown.push_back(c);
    } else {
      shown.append("\\x");
      shown.push_back(kDigits[byte >> 4]);
      shown.push_back(kDigits[byte & 0xF]);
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

// The same, the details made only when the property is broken (showing the input costs more
// than most checks).
template <typename Details>
requires std::is_invocable_r_v<std::string, Details>
inline void Check(bool holds, const char* property, Details details) {
  if (!holds)
    Check(false, property, details());
}

// The option that the character at index of flags chooses, as an index into choices: the place
// of the character in choices, or for any other character one picked by its value; 0 when flags
// is shorter.
inline std::size_t Choice(std::string_view flags, std::size_t index, std::string_view choices) {
  if (index >= flags.size())
    return 0;
  const std::size_t at = choices.find(flags[index]);
  return at != std::string_view::npos ? at
                                      : static_cast<unsigned char>(flags[index]) % choices.size();
}

// A small number the character at index of flags stands for: 0 to 9 for the digits, 10 to 35 for
// a to z, any other character its value modulo 36; fallback when flags is shorter.
inline std::size_t Number(std::string_view flags, std::size_t index, std::size_t fallback) {
  if (index >= flags.size())
    return fallback;
  const auto c = static_cast<unsigned char>(flags[index]);
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'z')
    return 10 + (c - 'a');
  return c % 36;
}

// A folder of the target's own for the whole run, removed at its end. A run that stops at a
// finding leaves it behind: scripts/fuzz gives each run a TMPDIR to make it in, and removes that.
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sievix-fuzz-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made", pattern);
    const int registered = std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    Check(registered == 0, "the temporary folder can be removed at the end", pattern);
    return std::filesystem::path(pattern);
  }();
  return folder;
}

inline void WriteWhole(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  Check(out.good(), "a file can be set up", path);
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace sievix::fuzz
