#include "update/update_check.h"

#include "platform/posix/files.h"
#include "update/update_settings.h"
#include "update/web_page.h"

#include <QDateTime>

#include <charconv>
#include <optional>

namespace sievix::update {
namespace {

constexpr std::string_view kFieldSeparator = " | ";

constexpr char kUpdaterName[] = "d-ereder.exe";

// Whether the program folder takes a new file: create a small test file with a line in it, then
// remove it. A test file left by an earlier run is removed first. The file is only ever created
// afresh, never opened through a link or over another file, so a link planted under its name
// cannot make us write to a file elsewhere; whether we created it decides.
bool ProgramFolderIsWritable(const std::string& appFolder) {
  const std::string testFile = appFolder + "su-test.tmp";
  static_cast<void>(platform::DeleteFile(testFile));  // nothing there is the usual case
  const std::string line = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() + '\n';
  if (!platform::CreateNewFile(testFile, line))
    return false;
  static_cast<void>(platform::DeleteFile(testFile));  // a file left behind harms no later check
  return true;
}

void ShowAdministratorPrivilegesError(platform::Desktop& desktop) {
  desktop.ShowMessage(
      "ERROR: Although some updates may exist, you must be logged in "
      "as an 'Administrator' of this system to make any updates.  "
      "Please log in as a system 'Administrator' and try again.  ",
      "Administrator Privileges Error", platform::MessageIcon::Critical,
      platform::MessageButtons::Ok);
}

// Asked after the version-history page opened in place of the updater: Yes goes on.
bool PersonWantsToGoOn(platform::Desktop& desktop, const platform::StartupValues& values) {
  std::string text = "You current have " + values.appName + " version " + values.appVersion;
  text += "\r\r";
  text += "Your web browser should be pointing to information showing the most recent updates.  ";
  text +=
      "If there is a later version of the program with updates or new features that you "
      "would like, ";
  text += "you are encouraged to download and install that version before continuing.";
  text += "\r\r";
  text += "Select 'Yes' if you are satisfied with the version you have and wish to continue ";
  text += "now.  Select 'No' if you do not have the latest version and wish to download ";
  text += "and install the latest version before your continue.";
  return desktop.ShowMessage(text, "Version Check", platform::MessageIcon::Question,
                             platform::MessageButtons::YesNo) == platform::MessageAnswer::Yes;
}

// Whether the program in appFolder was installed by the package.
bool InstalledByPackage(const std::string& appFolder) {
  return platform::OrdinaryFileExists(appFolder + kInstalledByPackageMarker);
}

}  // namespace

std::string MajorVersionText(std::string_view appVersion) {
  const std::string_view major = appVersion.substr(0, appVersion.find('.'));
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(major.data(), major.data() + major.size(), number);
  if (error != std::errc() || end != major.data() + major.size())
    return std::string(major);
  return std::to_string(number);
}

std::string UpdateInformationAddress(std::string_view appVersion) {
  return std::string(kWebSiteAddress) + "/svx/update/v" + MajorVersionText(appVersion) + ".rtf";
}

std::string VersionHistoryAddress() {
  return std::string(kWebSiteAddress) + "/svx/history.htm";
}

std::string UpdaterCommandLine(const platform::StartupValues& values) {
  std::string line(kCallerToken);
  line += kFieldSeparator;
  line += UpdateInformationAddress(values.appVersion);
  line += kFieldSeparator;
  line += values.appVersion;
  line += kFieldSeparator;
  line += values.appName;
  return line;
}

void CheckForUpdates(platform::Desktop& desktop, const platform::StartupValues& values) {
  // The package manager owns a packaged program folder and brings new versions: neither the
  // write test (which would send every user to an administrator) nor the updater has a place
  // there, and the check shows what is new straight away.
  if (!InstalledByPackage(values.appFolder)) {
    if (!ProgramFolderIsWritable(values.appFolder)) {
      ShowAdministratorPrivilegesError(desktop);
      return;
    }

    // The updater runs as the person using the program, so it is started only where no one
    // else can have planted or changed it; otherwise the check goes on as when it cannot be
    // started. The whole line is one argument and no shell sees it, so its blanks and bars
    // stay as they are.
    const std::optional<std::string> updater =
        platform::ProgramOnlyWeControl(values.appFolder, kUpdaterName);
    if (updater && desktop.StartProgram(*updater, {UpdaterCommandLine(values)}, values.appFolder)) {
      desktop.EndAtOnce();  // the updater replaces our files: no placement saved, no farewell
      return;
    }
  }

  if (!OpenWebPage(desktop, VersionHistoryAddress()))
    return;
  if (!PersonWantsToGoOn(desktop, values))
    desktop.EndAtOnce();
}

}  // namespace sievix::update
