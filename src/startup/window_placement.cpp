#include "startup/window_placement.h"

#include "platform/posix/profile_file.h"

#include <algorithm>
#include <cstdio>

namespace sievix::startup {

namespace {

constexpr long long kScreenMargin = 700;
constexpr int kDefaultLeft = 500;
constexpr int kDefaultTop = 500;
constexpr std::size_t kReadBufferSize = 255;
constexpr std::size_t kRecordLength = 32;
constexpr std::size_t kFieldLength = 8;

// Characters from a 1-based position, empty beyond the end of the text.
std::string_view Middle(std::string_view text, std::size_t position, std::size_t count) {
  if (position - 1 >= text.size())
    return {};
  return text.substr(position - 1, count);
}

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One field of the record. Values outside the field's range would push the later fields out of
// place, so they are held at the range's ends.
std::string FormatField(int value) {
  char field[16];
  if (value < 0) {
    (void)std::snprintf(field, sizeof field, "-%07d",
                        std::min(-std::max(value, -9999999), 9999999));
  } else {
    (void)std::snprintf(field, sizeof field, "%08d", std::min(value, 99999999));
  }
  return field;
}

// Whether a window from start, of size, reaches at least the margin into a screen of screenSize
// along one axis.
bool ReachesAlong(long long start, long long size, long long screenSize) {
  return start + size >= kScreenMargin && start <= screenSize - kScreenMargin;
}

// Whether the window reaches at least the margin into the screen on every side.
bool ReachesIntoScreen(const platform::PlacedWindow& window, const platform::Desktop& desktop) {
  return ReachesAlong(window.Left(), window.Width(), desktop.ScreenWidth()) &&
         ReachesAlong(window.Top(), window.Height(), desktop.ScreenHeight());
}

// A restored window that does not reach the margin into the screen along one axis (a record
// written by hand, or on a larger screen that is gone) is brought wholly onto the screen along
// that axis, as its size is held within the screen: a window opened out of sight would never
// come back, since a window out of sight is not saved either.
void HoldOnScreen(platform::PlacedWindow& window, const platform::Desktop& desktop) {
  // The start that brings the window wholly onto the screen, as near its own as can be.
  const auto onScreen = [](long long start, long long size, long long screenSize) {
    return static_cast<int>(std::clamp(start, 0LL, std::max(0LL, screenSize - size)));
  };
  if (!ReachesAlong(window.Left(), window.Width(), desktop.ScreenWidth()))
    window.SetLeft(onScreen(window.Left(), window.Width(), desktop.ScreenWidth()));
  if (!ReachesAlong(window.Top(), window.Height(), desktop.ScreenHeight()))
    window.SetTop(onScreen(window.Top(), window.Height(), desktop.ScreenHeight()));
}

}  // namespace

std::string ReadProfileText(std::string_view section, std::string_view key,
                            std::string_view defaultText, const std::string& filePath) {
  return platform::ReadProfileString(section, key, defaultText, filePath, kReadBufferSize);
}

int ReadRecordField(std::string_view field) {
  // Blanks, tabs and line feeds count for nothing, wherever they stand.
  std::string text;
  for (char c : field) {
    if (c != ' ' && c != '\t' && c != '\n')
      text.push_back(c);
  }
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-'))
    negative = text[at++] == '-';
  long long whole = 0;
  bool anyDigit = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    whole = std::min(whole * 10 + (text[at++] - '0'), 1LL << 40);
    anyDigit = true;
  }
  bool fraction = false;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      fraction = fraction || text[at] != '0';
      anyDigit = true;
    }
  }
  if (!anyDigit)
    return 0;
  // Rounded toward negative infinity: -0.5 reads as -1, 0.5 as 0.
  const long long value = negative ? -whole - (fraction ? 1 : 0) : whole;
  return static_cast<int>(std::clamp<long long>(value, -2147483647LL - 1, 2147483647LL));
}

PlacementRecord ParsePlacementRecord(std::string_view record) {
  record = record.substr(0, kRecordLength);
  return {ReadRecordField(Middle(record, 1, kFieldLength)),
          ReadRecordField(Middle(record, 9, kFieldLength)),
          ReadRecordField(Middle(record, 17, kFieldLength)),
          ReadRecordField(record.substr(record.size() - std::min(record.size(), kFieldLength)))};
}

std::string FormatPlacementRecord(int left, int top, int width, int height) {
  return FormatField(left) + FormatField(top) + FormatField(width) + FormatField(height);
}

void PersistWindowPlacement(platform::PlacedWindow& window, int mode,
                            const platform::Desktop& desktop, const std::string& dataFolder) {
  if (!ReachesIntoScreen(window, desktop))
    return;

  const std::string path = dataFolder + kSettingsFileName;
  const std::string caption = window.Caption();
  if (TrimSpaces(caption).empty())
    return;

  if (mode == RestorePlacement) {
    const std::string value = ReadProfileText(kSettingsSection, caption, kMissingEntryText, path);
    if (value == kMissingEntryText) {
      window.SetLeft(kDefaultLeft);
      window.SetTop(kDefaultTop);
      return;
    }
    const PlacementRecord placement = ParsePlacementRecord(value);
    window.SetLeft(placement.left);
    window.SetTop(placement.top);
    window.SetSize(placement.width, placement.height);
    HoldOnScreen(window, desktop);
    return;
  }

  // A save that fails costs only the remembered placement and is passed over in silence.
  static_cast<void>(platform::WriteProfileString(
      kSettingsSection, caption,
      FormatPlacementRecord(window.Left(), window.Top(), window.Width(), window.Height()), path));
}

}  // namespace sievix::startup
