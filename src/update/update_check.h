#pragma once
// The update check: hands over to the maker's updater ("d-ereder.exe" in the program folder),
// or, when it cannot be started, opens the version-history page and asks whether to go on.

#include "platform/desktop.h"
#include "platform/startup_values.h"

#include <string>
#include <string_view>

namespace sievix::update {

// The major version number of "major.minor.revision", in decimal without leading zeros.
std::string MajorVersionText(std::string_view appVersion);

// Where the update information for this major version lies: ".../svx/update/v2.rtf" for 2.2.2.
std::string UpdateInformationAddress(std::string_view appVersion);

// The version-history page of the maker's site.
std::string VersionHistoryAddress();

// The updater's whole command line: caller token, update-information address, installed
// version and product name, joined by " | ", nothing quoted or escaped.
std::string UpdaterCommandLine(const platform::StartupValues& values);

// The file the Debian package puts into the program folder, and nothing else does: the
// package manager installed this copy and brings its updates (cmake/DebianPackage.cmake).
inline constexpr const char* kInstalledByPackageMarker = "installed-by-package";

// A copy installed by the package goes straight to the version-history page and its question
// below. Any other checks that the program folder can be written, then starts the updater and
// ends the program at once. The updater is started only when no one but root and the person running
// the program can have put it or its folder in place; without such an updater, or when it does not
// start, opens the version-history page and asks whether to go on (No ends the program at once).
// Returns when the program goes on. Message boxes belong to the program's active window, which the
// desktop takes care of.
void CheckForUpdates(platform::Desktop& desktop, const platform::StartupValues& values);

}  // namespace sievix::update
