// The settings file's reader and writer on any file and any names. The input is
//   SECTION|KEY|VALUE|FILE
// where FILE, the rest of the input, is the settings file as it stands before the write.
// Properties: a read gives what a buffer of its size would hold of the full value; a write that
// is taken reads back as written (less the blanks around it and one pair of matching quotes, as
// the reader promises), writing it again changes nothing, no other entry changes and no
// temporary file is left behind; a write that is refused leaves the file as it was, and is
// refused only for a reason the writer names.

#include "fuzz_support.h"
#include "platform/posix/ascii_text.h"
#include "platform/posix/profile_file.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sievix::fuzz::Check;
using sievix::fuzz::ReadWhole;
using sievix::fuzz::Shown;
using sievix::fuzz::WriteWhole;
using sievix::platform::EqualIgnoringAsciiCase;
using sievix::platform::ReadProfileString;
using sievix::platform::WriteProfileString;

constexpr std::string_view kBlanks = " \t\v\f\r";
constexpr std::size_t kWholeValue = std::size_t{1} << 20;
constexpr std::string_view kAbsent = "<absent>";
constexpr std::size_t kMostProbedSections = 4;
constexpr std::size_t kMostProbedKeys = 8;

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The reasons the writer names for refusing a write to a file it may write.
bool MayBeRefused(std::string_view section, std::string_view key, std::string_view value) {
  const auto breaksLine = [](std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  return breaksLine(section) || breaksLine(key) || breaksLine(value) || sectionName.empty() ||
         keyName.empty() || sectionName.find(']') != std::string_view::npos ||
         keyName.find('=') != std::string_view::npos || keyName.front() == '[' ||
         keyName.front() == ';';
}

// Names worth reading before and after the write, taken roughly from the file's lines: the
// written ones, what stands between "[" and "]", and what stands before "=".
struct Probes {
  std::vector<std::string> sections;
  std::vector<std::string> keys;
};

Probes ProbesOf(std::string_view file, std::string_view section, std::string_view key) {
  std::set<std::string> sections{std::string(section)};
  std::set<std::string> keys{std::string(key)};
  while (!file.empty()) {
    const std::size_t end = file.find('\n');
    const std::string_view line = file.substr(0, end);
    file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close &&
        sections.size() < kMostProbedSections)
      sections.emplace(line.substr(open + 1, close - open - 1));
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && keys.size() < kMostProbedKeys)
      keys.emplace(line.substr(0, equals));
  }
  return {{sections.begin(), sections.end()}, {keys.begin(), keys.end()}};
}

std::vector<std::string> ReadAll(const Probes& probes, const std::string& path) {
  std::vector<std::string> values;
  for (const std::string& section : probes.sections)
    for (const std::string& key : probes.keys)
      values.push_back(ReadProfileString(section, key, kAbsent, path, kWholeValue));
  return values;
}

std::vector<std::string> Leftovers(const fs::path& folder, const std::string& settingsName) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != settingsName)
      names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> fields =
      sievix::fuzz::SplitFields(sievix::fuzz::AsText(data, size), '|', 4);
  const std::string_view section = fields[0];
  const std::string_view key = fields[1];
  const std::string_view value = fields[2];
  const std::string_view file = fields[3];
  const std::string settingsName = "SIEVIX.INI";
  const std::string path = (sievix::fuzz::ScratchFolder() / settingsName).string();
  const std::string details = "section \"" + Shown(section) + "\", key \"" + Shown(key) +
                              "\", value \"" + Shown(value) + "\"";
  WriteWhole(path, file);

  // Reading: a small buffer holds the start of what a large one holds.
  const std::string whole = ReadProfileString(section, key, kAbsent, path, kWholeValue);
  Check(whole.find('\0') == std::string::npos, "a value read holds no NUL", details);
  for (const std::size_t bufferSize :
       {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{255}}) {
    const std::string cut = ReadProfileString(section, key, kAbsent, path, bufferSize);
    Check(cut == whole.substr(0, bufferSize == 0 ? 0 : bufferSize - 1),
          "a small buffer receives the start of the value",
          details + ", read \"" + Shown(cut) + "\"");
  }

  const Probes probes = ProbesOf(file, section, key);
  const std::vector<std::string> before = ReadAll(probes, path);

  if (!WriteProfileString(section, key, value, path)) {
    Check(MayBeRefused(section, key, value), "a write is refused only for a named reason", details);
    Check(ReadWhole(path) == file, "a refused write leaves the file as it was", details);
    return 0;
  }
  const std::string written = ReadWhole(path);
  Check(Leftovers(sievix::fuzz::ScratchFolder(), settingsName).empty(),
        "a write leaves no temporary file", details);

  std::string_view expected = Trim(value);
  if (expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\'') &&
      expected.back() == expected.front())
    expected = expected.substr(1, expected.size() - 2);
  const std::string readBack = ReadProfileString(section, key, kAbsent, path, kWholeValue);
  Check(readBack == expected, "a written value reads back",
        details + ", read back \"" + Shown(readBack) + "\" from \"" + Shown(written) + "\"");

  const std::vector<std::string> after = ReadAll(probes, path);
  std::size_t at = 0;
  for (const std::string& probedSection : probes.sections) {
    for (const std::string& probedKey : probes.keys) {
      const bool isWritten = EqualIgnoringAsciiCase(Trim(probedSection), Trim(section)) &&
                             EqualIgnoringAsciiCase(Trim(probedKey), Trim(key));
      Check(isWritten || before[at] == after[at], "a write changes no other entry",
            details + ", entry \"" + Shown(probedSection) + "\" \"" + Shown(probedKey) +
                "\" was \"" + Shown(before[at]) + "\", is \"" + Shown(after[at]) + "\" in \"" +
                Shown(written) + "\"");
      ++at;
    }
  }

  Check(WriteProfileString(section, key, value, path) && ReadWhole(path) == written,
        "writing the same value again changes nothing", details);
  return 0;
}
