#include "app/main_wiring.h"

#include "app/main_window_at_start.h"
#include "platform/posix/files.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_display.h"
#include "startup/start_up.h"
#include "startup/window_placement.h"
#include "ui/about_window.h"
#include "ui/transitions.h"
#include "update/update_check.h"
#include "update/version_age_reminder.h"

#include <QApplication>

#include <algorithm>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace sievix::app {

using namespace startup;

int Main(int argc, char** argv) {
  // Takes Qt's own options out of argv; says in one line why when no window can be opened.
  const std::unique_ptr<QApplication> app = platform::StartQtApplication(argc, argv);
  if (app == nullptr)
    return 1;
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
  return QApplication::exec();
}

}  // namespace sievix::app
