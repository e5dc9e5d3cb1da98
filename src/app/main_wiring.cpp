#include "app/main_wiring.h"

#include "app/main_window_at_start.h"
#include "platform/posix/files.h"
#include "platform/posix/unfinished_files.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_display.h"
#include "platform/qt/qt_end_requests.h"
#include "sievix/version.h"
#include "startup/start_up.h"
#include "startup/window_placement.h"
#include "ui/about_window.h"
#include "ui/fonts.h"
#include "ui/transitions.h"
#include "update/update_check.h"
#include "update/version_age_reminder.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievix::app {

using namespace startup;

namespace {

// A request to end from outside (the session ending, a kill) ends the program the way File, Exit
// does: a question that waits for an answer is answered No (the program's own close of it, which
// the person cannot make), another window is closed as its close button would, a run in
// progress stops and removes the output it made, and the main window unloads, saving its
// placement, after which the program ends.
void EndAsFileExitDoes(ui::MainWindow& mainWindow) {
  // Closing one window may take others with it.
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets())
    windows.emplace_back(window);
  for (const QPointer<QWidget>& window : windows) {
    if (window.isNull() || window == &mainWindow || !window->isVisible())
      continue;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
      dialog->reject();
    } else {
      window->close();
    }
  }
  mainWindow.close();
}

// `sievix --version`, its one option: the version, copyright and licence on standard output, as
// GNU programs say them, without a window or a display. A file of that name is still opened as
// ./--version (a file manager hands over full paths). nullopt for any other command line.
std::optional<int> AnswerVersionRequest(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "--version")
    return std::nullopt;
  const std::string text =
      std::string("sievix ") + platform::kVersionText + "\n" + platform::kCopyrightAndLicence;
  if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
    static_cast<void>(std::fprintf(stderr, "sievix: write error: %s\n", std::strerror(errno)));
    return 1;
  }
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  // Started with a standard descriptor closed, a file the program opens could take its number
  // and receive what Qt writes to standard error.
  platform::OpenClosedStandardDescriptors();
  if (const std::optional<int> status = AnswerVersionRequest(argc, argv))
    return *status;
  // Takes Qt's own options out of argv; says in one line why when no window can be opened.
  const std::unique_ptr<QApplication> app = platform::StartQtApplication(argc, argv);
  if (app == nullptr)
    return 1;
  ui::AvoidFixedPitchDesktopFace();
  platform::QtEndRequests endRequests;
  // Should the program end by other means in the middle of a run (Qt ends it when the display's
  // connection breaks), a file the run was making goes too. Without the room to register it,
  // the program runs as it would have anyway.
  (void)std::atexit([] { platform::RemoveUnfinishedFiles(); });
  // The engine folds case by the user's locale; one that is not installed leaves the C
  // locale, as it does for every program.
  (void)std::setlocale(LC_ALL, "");
  platform::QtDesktop desktop;

  const platform::StartupValues values =
      StartupValuesFor(platform::ExecutablePath(), SpecialFolderPath(kCommonApplicationData));
  CreateDataFolder(values);
  MoveOldSettingsFile(values);
  const std::string commandLinePath =
      CommandLinePath(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));

  ui::Transitions transitions(desktop, values.appFolder);
  const auto checkForUpdates = [&desktop, &values] { update::CheckForUpdates(desktop, values); };

  const WindowFactory makeWindow = [&]() -> std::unique_ptr<StartedWindow> {
    auto started = std::make_unique<MainWindowAtStart>();
    MainWindowAtStart* owner = started.get();
    ui::MainWindowHooks hooks;
    hooks.restorePlacement = [&desktop, &values](platform::PlacedWindow& window) {
      PersistWindowPlacement(window, RestorePlacement, desktop, values.dataFolder);
    };
    hooks.savePlacement = [&desktop, &values](platform::PlacedWindow& window) {
      // A native Wayland window does not know where it stands: the last placement stays.
      if (platform::WindowsPlaceThemselves())
        PersistWindowPlacement(window, SavePlacement, desktop, values.dataFolder);
    };
    hooks.openingTransition = [&transitions](platform::PlacedWindow& window) {
      transitions.SlideWindowIn(window, "DOWN");
    };
    hooks.checkForUpdates = checkForUpdates;
    hooks.showAbout = [&desktop, &values, &transitions, checkForUpdates, owner] {
      ui::ShowAboutWindow(desktop, values, transitions, checkForUpdates, owner->window.get());
    };
    started->window = std::make_unique<ui::MainWindow>(desktop, values, std::move(hooks));
    return started;
  };

  StartedProgram program = RunStartUp(desktop, commandLinePath, makeWindow, [&desktop, &values] {
    update::VersionAgeReminder(desktop, values);
  });
  if (program.outcome == StartOutcome::EndedAtOnce)
    return 0;
  ui::MainWindow& mainWindow = *static_cast<MainWindowAtStart&>(*program.window).window;
  endRequests.OnRequest([&mainWindow] { EndAsFileExitDoes(mainWindow); });
  return platform::RunQtApplication();
}

}  // namespace sievix::app
