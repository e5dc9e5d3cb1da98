#pragma once
// Which of Qt's window systems the desktop program opens its windows on, and what it says when
// there is none.
//
// Sievix's windows place themselves (the slides, the remembered placement, the centred About
// window), which a Wayland compositor does not let a window do. So in a Wayland session with
// an X server (Xwayland) the program asks Qt for X11, unless the person chose a platform of
// their own (QT_QPA_PLATFORM or -platform). A Wayland session without an X server gets Qt's
// Wayland platform: the windows work, stand where the compositor puts them, and keep no
// placement. Without any display the program says so in one line and ends with status 1.

#include <QApplication>

#include <memory>
#include <string>

namespace sievix::platform {

enum class WindowSystem {
  ChosenByUser,  // QT_QPA_PLATFORM or -platform: Qt does as told
  X11,
  Wayland,
  None,
};

// What of the environment and the command line decides.
struct DisplaySession {
  std::string qtPlatform;       // QT_QPA_PLATFORM
  std::string x11Display;       // DISPLAY
  std::string waylandDisplay;   // WAYLAND_DISPLAY
  bool platformOption = false;  // -platform on the command line
  bool displayOption = false;   // -display on the command line (an X display)
};

DisplaySession CurrentDisplaySession(int argc, const char* const* argv);
WindowSystem ChooseWindowSystem(const DisplaySession& session);

// The line the program says, without its end, when it cannot open a window.
std::string NoWindowMessage(WindowSystem system, const DisplaySession& session);

// Makes the program's QApplication on the window system chosen above. Without one, or when Qt
// cannot open it (a display that is gone, a platform that is missing), it says why on standard
// error in one line and ends the program with status 1, instead of Qt's abort.
std::unique_ptr<QApplication> StartQtApplication(int& argc, char** argv);

// Whether the windows can place themselves: not on Qt's Wayland platform.
bool WindowsPlaceThemselves();

// Runs the application's event loop and gives its exit status. On Qt's Wayland platform the
// process ends as soon as the loop does: Qt 6.4 can hang for good while it takes down its
// Wayland connection, and by then the windows are closed and their placement is saved.
int RunQtApplication();

}  // namespace sievix::platform
