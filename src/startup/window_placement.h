#pragma once
// The window settings file: where a window stood and how large it was, kept from one run to the
// next as one 32-character record per window caption in section "Sievix" of DataFolder's
// "SIEVIX.INI". Positions and sizes are in 1/1440 inch.

#include "platform/desktop.h"

#include <string>
#include <string_view>

namespace sievix::startup {

inline constexpr int RestorePlacement = 1;
inline constexpr int SavePlacement = 2;

inline constexpr const char* kSettingsFileName = "SIEVIX.INI";
inline constexpr const char* kSettingsSection = "Sievix";
inline constexpr const char* kMissingEntryText = "NOT PREVIOUSLY LOADED";

// One value of a profile file as a 255-character buffer receives it (at most 254 characters), or
// defaultText when the file, the section or the key is missing.
std::string ReadProfileText(std::string_view section, std::string_view key,
                            std::string_view defaultText, const std::string& filePath);

// Mode 1 restores the window's placement from the settings file in dataFolder, any other mode
// saves it there. Does nothing for a window that reaches less than 700 units into the screen or
// whose caption is blank. A restored placement that does not reach that far into the screen is
// moved onto it. Never reports an error.
void PersistWindowPlacement(platform::PlacedWindow& window, int mode,
                            const platform::Desktop& desktop, const std::string& dataFolder);

// A window's placement as its record holds it.
struct PlacementRecord {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool operator==(const PlacementRecord&) const = default;
};

// The placement a stored record gives, read the way it has always been read: of the first 32
// characters, Left, Top and Width from the first three fields of eight, Height from the last
// eight there are (so a short record still gives one).
PlacementRecord ParsePlacementRecord(std::string_view record);

// The pieces of the record, exposed for tests: one field as a whole number the way the record
// has always been read (blanks skipped, sign, digits, fraction, rounded down; 0 when it is not
// a number), and the record of a placement.
int ReadRecordField(std::string_view field);
std::string FormatPlacementRecord(int left, int top, int width, int height);

}  // namespace sievix::startup
