#include "update/update_check.h"

#include "platform/files.h"
#include "update/update_settings.h"
#include "update/web_page.h"

#include <QDateTime>

#include <charconv>
#include <fstream>

namespace sievix::update {
namespace {

constexpr std::string_view kFieldSeparator = " | ";

// Whether the program folder takes a new file: create (or replace) a small test file, write a
// line into it, close it, and look for it. Each file step may fail; only the look-up decides.
bool ProgramFolderIsWritable(const std::string& appFolder) {
  const std::string testFile = appFolder + "su-test.tmp";
  {
    std::ofstream out(testFile, std::ios::out | std::ios::trunc);
    out << QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() << '\n';
  }
  if (!platform::OrdinaryFileExists(testFile))
    return false;
  platform::DeleteFile(testFile);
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
  if (!ProgramFolderIsWritable(values.appFolder)) {
    ShowAdministratorPrivilegesError(desktop);
    return;
  }

  // The whole line is one argument and no shell sees it, so its blanks and bars stay as they are.
  if (desktop.StartProgram(values.appFolder + "d-ereder.exe", {UpdaterCommandLine(values)},
                           values.appFolder)) {
    desktop.EndAtOnce();  // the updater replaces our files: no placement saved, no farewell
    return;
  }

  if (!OpenWebPage(desktop, VersionHistoryAddress()))
    return;
  if (!PersonWantsToGoOn(desktop, values))
    desktop.EndAtOnce();
}

}  // namespace sievix::update
