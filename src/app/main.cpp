// The desktop program: the main window on the Qt desktop, until start-up takes this over.

#include <QApplication>
#include <clocale>
#include <string>

#include "platform/files.h"
#include "platform/qt_desktop.h"
#include "platform/startup_values.h"
#include "sievix/version.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The line test upper-cases under the user's character set.
  std::setlocale(LC_ALL, "");

  sievix::platform::QtDesktop desktop;
  sievix::platform::StartupValues values;
  values.appName = "Sievix";
  values.appVersion = sievix::platform::kVersionText;
  const std::string executable = sievix::platform::ExecutablePath();
  values.appFolder = executable.substr(0, executable.rfind('/') + 1);
  values.helpFilePath = values.appFolder + "sievix.chm";

  sievix::ui::MainWindow window(desktop, values, {});
  window.show();
  return application.exec();
}
