#pragma once
// The program's start: the start-up values and the data folder, the move of an old settings
// file, the input file named on the command line, the question before a second instance goes on,
// and the version-age reminder. RunStartUp takes any desktop and window, so that it runs in
// tests; app::Main wires it to the real ones.

#include "platform/desktop.h"
#include "platform/startup_values.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sievix::startup {

// The special folder for the application data common to all users.
inline constexpr int kCommonApplicationData = 35;

inline constexpr const char* kAppName = "Sievix";
inline constexpr const char* kHelpFileName = "sievix.chm";
inline constexpr const char* kAlreadyRunningText =
    "Sievix is already running, launch another instance of it now?";
inline constexpr const char* kAlreadyRunningTitle = "ALREADY RUNNING";

// The folder for special folder id without a trailing separator, or empty when it cannot be
// found. For kCommonApplicationData this is the user's configuration folder ($XDG_CONFIG_HOME,
// else ~/.config): folders shared by all users are not writable by them here.
std::string SpecialFolderPath(int id);

// The start-up values for a program run from executablePath with specialFolder as the
// application-data folder. Folders end in "/".
platform::StartupValues StartupValuesFor(const std::string& executablePath,
                                         const std::string& specialFolder);

// Creates the data folder, one level, when nothing at all stands at its path. A missing user
// configuration folder above it is created first (private to the user).
void CreateDataFolder(const platform::StartupValues& values);

// Moves the settings file that an earlier version kept in the program folder into the data
// folder, when the data folder holds no ".ini" file yet and the program folder holds one. The old
// file goes only after the copy has succeeded.
void MoveOldSettingsFile(const platform::StartupValues& values);

// The input file named on the command line: the arguments after the program's name joined by
// single blanks, without leading and trailing spaces, then without a leading and (independently)
// a trailing double quote. Empty when none is named.
std::string CommandLinePath(const std::vector<std::string>& arguments);

// The main window as start-up uses it.
class StartedWindow {
 public:
  virtual ~StartedWindow() = default;
  virtual void Show() = 0;
  virtual void SetInputFile(const std::string& path) = 0;
  virtual void ApplySuggestedOutputName(const std::string& inputPath) = 0;
  virtual void BringForward() = 0;
};

using WindowFactory = std::function<std::unique_ptr<StartedWindow>()>;

enum class StartOutcome {
  Running,      // the window is up; the event loop runs the program from here
  EndedAtOnce,  // another instance was asked forward and this one ended
};

struct StartedProgram {
  StartOutcome outcome = StartOutcome::Running;
  std::unique_ptr<StartedWindow> window;
};

// From the default pointer to the version-age reminder: shows the window that makeWindow makes,
// fills in commandLinePath, asks before a second instance goes on and serves the requests of
// later instances to come forward. Steps before it (values, data folder, old settings file) are
// done by the caller.
StartedProgram RunStartUp(platform::Desktop& desktop, const std::string& commandLinePath,
                          const WindowFactory& makeWindow,
                          const std::function<void()>& versionAgeReminder);

}  // namespace sievix::startup
