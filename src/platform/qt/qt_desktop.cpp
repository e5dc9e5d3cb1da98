#include "platform/qt/qt_desktop.h"

#include "platform/posix/desktop_launcher.h"
#include "platform/posix/files.h"
#include "platform/qt/pulse_sound.h"
#include "platform/qt/qt_help_window.h"
#include "platform/qt/qt_key_sender.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_placed_window.h"
#include "platform/qt/qt_single_instance.h"
#include "platform/xdg/document_handler.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace sievix::platform {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}

// The name under which the program's menu entry is installed.
constexpr std::string_view kOwnDesktopEntry = "sievix.desktop";

// How long the desktop's launcher has to say whether it found a program for the item. One that
// is still running then has started one and waits for it: that counts as opened.
constexpr auto kLauncherWait = std::chrono::seconds(3);

// The item goes to xdg-open, the freedesktop launcher every Linux desktop provides, which ends
// with status 0 once the program the person chose for the item has started (and with another
// status when there is none). The window repaints meanwhile; clicks and keys wait their turn.
bool OpenWithLauncher(const std::string& item) {
  const LaunchResult result = RunLauncher("xdg-open", item, kLauncherWait, [] {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  return result.outcome != LaunchOutcome::Failed;
}

}  // namespace

struct QtDesktop::State {
  QPointer<QWidget> helpWindow;
  // When the last frame waited for was due to be shown.
  std::chrono::steady_clock::time_point lastFrame;
  ComeForwardServer comeForwardServer;
};

QtDesktop::QtDesktop() : state_(std::make_unique<State>()) {}

QtDesktop::~QtDesktop() {
  // The help window has no parent among the program's windows; it goes with its desktop.
  if (QCoreApplication::instance() != nullptr)
    delete state_->helpWindow.data();
}

MessageAnswer QtDesktop::ShowMessage(std::string_view text, std::string_view title,
                                     MessageIcon icon, MessageButtons buttons) {
  MessageBox box(text, title, icon, buttons, QApplication::activeWindow());
  return AnswerFromButton(buttons, box.exec());
}

void QtDesktop::SendKeys(std::string_view keys) {
  SendKeysToFocusedWidget(keys);
}

void QtDesktop::ProcessPendingEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The screen's frames are not announced to us, so they are counted on the clock at the screen's
// refresh rate: each wait ends one frame after the previous one, so that a movement keeps an even
// pace whatever its steps cost, or one frame from now after a pause or a step that overran.
// Events go on being handled, so the window repaints and the person can still click and type.
void QtDesktop::WaitForNextFrame() {
  using Clock = std::chrono::steady_clock;
  const QScreen* screen = QGuiApplication::primaryScreen();
  double rate = screen != nullptr ? screen->refreshRate() : 0.0;
  if (!(rate >= 20.0 && rate <= 500.0))
    rate = 60.0;  // not known, or not believable
  const auto frame =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  const Clock::time_point now = Clock::now();
  Clock::time_point due = state_->lastFrame + frame;
  if (due < now)
    due = now + frame;
  state_->lastFrame = due;

  QCoreApplication::sendPostedEvents();
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  timer.start(std::chrono::ceil<std::chrono::milliseconds>(due - now));
  while (timer.isActive())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtDesktop::SetPointer(Pointer pointer) {
  if (pointer == Pointer::Busy) {
    // Once: repeated busy calls must not pile up overrides that one default call cannot undo.
    const QCursor* current = QGuiApplication::overrideCursor();
    if (current == nullptr || current->shape() != Qt::WaitCursor)
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return;
  }
  while (QGuiApplication::overrideCursor() != nullptr)
    QGuiApplication::restoreOverrideCursor();
}

std::string QtDesktop::ChooseFileToOpen(std::string_view initialFolder,
                                        const std::vector<FileFilter>& filters) {
  // Qt's form: "Name (*.a *.b);;Other (*)".
  QStringList choices;
  for (const FileFilter& filter : filters) {
    QStringList patterns;
    for (const std::string& pattern : filter.patterns)
      patterns << FromUtf8(pattern);
    choices << FromUtf8(filter.name) + " (" + patterns.join(' ') + ")";
  }
  return ToUtf8(QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(),
                                             FromUtf8(initialFolder), choices.join(";;")));
}

// Converted as the windows' own positions are, so that the two always compare.
int QtDesktop::ScreenWidth() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen == nullptr ? 0 : TwipsFromPixels(nullptr, screen->size().width());
}

int QtDesktop::ScreenHeight() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen == nullptr ? 0 : TwipsFromPixels(nullptr, screen->size().height());
}

void QtDesktop::ShowHelp(std::string_view helpFilePath, int contextNumber) {
  const QString book = HelpBookPath(FromUtf8(helpFilePath));
  if (!OrdinaryFileExists(ToUtf8(book)))
    return;
  // The window that asked for help is the active one: the help opens beside it.
  ShowHelpBook(state_->helpWindow, book, contextNumber, QApplication::activeWindow());
}

void QtDesktop::PlaySound(std::string_view path) {
  // Any failure is silence, as the transitions expect.
  static_cast<void>(PlaySoundFileBlocking(std::string(path)));
}

void QtDesktop::SleepMilliseconds(int milliseconds) {
  if (milliseconds > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool QtDesktop::OpenWithDefaultApplication(std::string_view path) {
  // Absolute and byte for byte; a path, not a URL, so that no character of the name needs
  // escaping.
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(path), error);
  const std::string document = error ? std::string(path) : absolute.string();
  // Never Sievix itself, which offers itself for text; where the desktop knows no program for
  // the type at all, its launcher gets the last word (it may know fallbacks of its own).
  switch (OpenWithHandlerOtherThanOurs(document, kOwnDesktopEntry, ExecutablePath())) {
    case HandlerOutcome::Started:
      return true;
    case HandlerOutcome::NoOtherHandler:
      return false;
    case HandlerOutcome::NoHandlerKnown:
      break;
  }
  return OpenWithLauncher(document);
}

bool QtDesktop::OpenWebAddress(std::string_view address) {
  return OpenWithLauncher(std::string(address));
}

bool QtDesktop::StartProgram(std::string_view program, const std::vector<std::string>& arguments,
                             std::string_view workingFolder) {
  QStringList argumentList;
  for (const std::string& argument : arguments)
    argumentList.append(FromUtf8(argument));
  return QProcess::startDetached(FromUtf8(program), argumentList, FromUtf8(workingFolder));
}

void QtDesktop::EndAtOnce() {
  // No destructors, no exit handlers, no window's close handling: the kernel closes our files.
  // Text already handed to the C streams is flushed so nothing written so far is lost.
  (void)std::fflush(nullptr);  // the program ends either way
  std::_Exit(0);
}

bool QtDesktop::AnotherInstanceIsRunning() {
  return !LiveInstanceSockets(InstanceFolder()).isEmpty();
}

void QtDesktop::AskRunningInstanceToComeForward() {
  // Start-up ends this instance either way; one that ended meanwhile has no window to show.
  static_cast<void>(SendComeForwardRequest(InstanceFolder()));
}

void QtDesktop::ServeComeForwardRequests(std::function<void()> comeForward) {
  // Without a socket later starts do not find this instance and simply run as first ones;
  // nothing the person could act on, so nothing is said.
  static_cast<void>(state_->comeForwardServer.Listen(InstanceFolder(), std::move(comeForward)));
}

}  // namespace sievix::platform
