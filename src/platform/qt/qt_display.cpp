#include "platform/qt/qt_display.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace sievix::platform {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Qt takes its options with one dash or two.
bool IsQtOption(std::string_view argument, std::string_view option) {
  if (argument.starts_with("--"))
    argument.remove_prefix(1);
  return argument == option;
}

constexpr std::string_view kUseTheCli = "; in a terminal, use sievix-cli instead";

// The line said when Qt fails to open the window system while the application is being made,
// and the handler that was there before.
std::string startFailureLine;
QtMessageHandler handlerBefore = nullptr;

// Qt ends the program with an abort after a fatal message; one while the application is being
// made means the window system could not be opened. Qt's warnings before it say why.
void SayWhyNoWindow(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    static_cast<void>(std::fputs(startFailureLine.c_str(), stderr));
    static_cast<void>(std::fflush(stderr));
    std::_Exit(1);
  }
  if (handlerBefore != nullptr)
    handlerBefore(type, context, message);
}

// QT_QPA_PLATFORM set for the making of the application only: programs started later (the
// output's viewer, the browser) choose their own.
class PlatformRequest {
 public:
  explicit PlatformRequest(std::optional<std::string> platform) : platform_(std::move(platform)) {
    if (platform_)
      setenv("QT_QPA_PLATFORM", platform_->c_str(), 1);
  }
  ~PlatformRequest() {
    if (platform_)
      unsetenv("QT_QPA_PLATFORM");
  }
  PlatformRequest(const PlatformRequest&) = delete;
  PlatformRequest& operator=(const PlatformRequest&) = delete;

 private:
  std::optional<std::string> platform_;
};

}  // namespace

DisplaySession CurrentDisplaySession(int argc, const char* const* argv) {
  DisplaySession session{Environment("QT_QPA_PLATFORM"), Environment("DISPLAY"),
                         Environment("WAYLAND_DISPLAY")};
  // An option's value follows it; the program's own file name may come after.
  for (int i = 1; i + 1 < argc; ++i) {
    session.platformOption = session.platformOption || IsQtOption(argv[i], "-platform");
    session.displayOption = session.displayOption || IsQtOption(argv[i], "-display");
  }
  return session;
}

WindowSystem ChooseWindowSystem(const DisplaySession& session) {
  if (!session.qtPlatform.empty() || session.platformOption)
    return WindowSystem::ChosenByUser;
  if (!session.x11Display.empty() || session.displayOption)
    return WindowSystem::X11;
  if (!session.waylandDisplay.empty())
    return WindowSystem::Wayland;
  return WindowSystem::None;
}

std::string NoWindowMessage(WindowSystem system, const DisplaySession& session) {
  std::string line = "sievix: ";
  switch (system) {
    case WindowSystem::None:
      line +=
          "needs a graphical session to open its window, and there is none here (neither "
          "DISPLAY nor WAYLAND_DISPLAY is set)";
      break;
    case WindowSystem::X11:
      line += "cannot open its window on the X display \"" +
              (session.x11Display.empty() ? std::string("given by -display") : session.x11Display) +
              "\"";
      break;
    case WindowSystem::Wayland:
      line +=
          "cannot open its window: this Wayland session has no X server (Xwayland), and "
          "Qt's Wayland platform (Debian package qt6-wayland) could not open one either";
      break;
    case WindowSystem::ChosenByUser:
      line += "cannot open its window on the Qt platform chosen with " +
              (session.qtPlatform.empty() ? std::string("-platform")
                                          : "QT_QPA_PLATFORM=" + session.qtPlatform);
      break;
  }
  line += kUseTheCli;
  return line;
}

std::unique_ptr<QApplication> StartQtApplication(int& argc, char** argv) {
  const DisplaySession session = CurrentDisplaySession(argc, argv);
  const WindowSystem system = ChooseWindowSystem(session);
  if (system == WindowSystem::None) {
    static_cast<void>(std::fprintf(stderr, "%s\n", NoWindowMessage(system, session).c_str()));
    return nullptr;
  }
  PlatformRequest request(system == WindowSystem::X11 ? std::optional<std::string>("xcb")
                                                      : std::nullopt);
  startFailureLine = NoWindowMessage(system, session) + "\n";
  handlerBefore = qInstallMessageHandler(SayWhyNoWindow);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(handlerBefore);
  return application;
}

bool WindowsPlaceThemselves() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

int RunQtApplication() {
  const int status = QApplication::exec();
  if (!WindowsPlaceThemselves()) {
    static_cast<void>(std::fflush(nullptr));
    std::_Exit(status);
  }
  return status;
}

}  // namespace sievix::platform
