#include "startup/start_up.h"

#include "platform/posix/files.h"
#include "sievix/version.h"
#include "startup/window_placement.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace sievix::startup {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  return path;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return {};
  return path.substr(0, slash);
}

}  // namespace

std::string SpecialFolderPath(int id) {
  if (id != kCommonApplicationData)
    return {};
  // Relative values of the variable do not count, as the desktop's folder rules say.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && configHome[0] == '/')
    return WithoutTrailingSlashes(configHome);
  const std::string home = HomeFolder();
  if (home.empty())
    return {};
  return WithoutTrailingSlashes(home) + "/.config";
}

platform::StartupValues StartupValuesFor(const std::string& executablePath,
                                         const std::string& specialFolder) {
  platform::StartupValues values;
  values.appName = kAppName;
  values.appVersion = platform::kVersionText;
  const std::size_t slash = executablePath.find_last_of('/');
  values.appFolder =
      slash == std::string::npos ? std::string() : executablePath.substr(0, slash + 1);
  if (values.appFolder.empty() || values.appFolder.back() != '/')
    values.appFolder += '/';
  values.helpFilePath = values.appFolder + kHelpFileName;
  values.dataFolder = specialFolder + "/" + values.appName + "/";
  return values;
}

void CreateDataFolder(const platform::StartupValues& values) {
  const std::string folder = values.dataFolder.substr(0, values.dataFolder.size() - 1);
  if (folder.empty() || platform::PathExists(folder))
    return;
  // A fresh account may have no configuration folder yet; it is made private to its user.
  const std::string parent = ParentFolder(folder);
  if (!parent.empty() && !platform::PathExists(parent) &&
      platform::PathExists(ParentFolder(parent) + "/")) {
    static_cast<void>(platform::CreatePrivateFolder(parent));
  }
  // A folder that cannot be made is passed over: the settings and the first-start record then
  // cannot be kept, which the program does without.
  static_cast<void>(platform::CreateFolder(folder));
}

void MoveOldSettingsFile(const platform::StartupValues& values) {
  if (platform::FolderHoldsFileEndingIn(values.dataFolder, ".ini"))
    return;
  if (!platform::FolderHoldsFileEndingIn(values.appFolder, ".ini"))
    return;
  const auto oldName = platform::FindNameIgnoringCase(values.appFolder, kSettingsFileName);
  if (!oldName)
    return;
  const std::string oldPath = values.appFolder + *oldName;
  if (platform::CopyFileReplacing(oldPath, values.dataFolder + kSettingsFileName)) {
    // An old file that cannot go stays beside its copy, which is the one read from now on.
    static_cast<void>(platform::DeleteFile(oldPath));
  }
}

std::string CommandLinePath(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (&argument != &arguments.front())
      text += ' ';
    text += argument;
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return {};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (!text.empty() && text.front() == '"')
    text.erase(0, 1);
  if (!text.empty() && text.back() == '"')
    text.pop_back();
  return text;
}

StartedProgram RunStartUp(platform::Desktop& desktop, const std::string& commandLinePath,
                          const WindowFactory& makeWindow,
                          const std::function<void()>& versionAgeReminder) {
  StartedProgram started;
  desktop.SetPointer(platform::Pointer::Default);

  started.window = makeWindow();
  StartedWindow& window = *started.window;
  window.Show();

  if (!commandLinePath.empty()) {
    window.SetInputFile(commandLinePath);
    window.ApplySuggestedOutputName(commandLinePath);
  } else if (desktop.AnotherInstanceIsRunning()) {
    const platform::MessageAnswer answer =
        desktop.ShowMessage(kAlreadyRunningText, kAlreadyRunningTitle,
                            platform::MessageIcon::Question, platform::MessageButtons::YesNo);
    if (answer == platform::MessageAnswer::No) {
      desktop.AskRunningInstanceToComeForward();
      desktop.EndAtOnce();
      started.outcome = StartOutcome::EndedAtOnce;
      return started;
    }
  }

  // Every instance that goes on is an ordinary one, a second one let through included, so it
  // answers later starts too.
  desktop.ServeComeForwardRequests([&window] { window.BringForward(); });

  if (versionAgeReminder)
    versionAgeReminder();
  return started;
}

}  // namespace sievix::startup
