// Times one run from the main window: the real window, offscreen, with its fields filled in and
// Ok pressed, pending events really processed during the run. Prints the milliseconds of
// BtnOK_Click alone; the program's own start-up is not in the figure.
//
// Usage: window_run_benchmark INPUT OUTPUT OPERAND [OPERATOR [case-sensitive]]
// OPERATOR is a text of the condition list ("contain", "do not contain", "equal", "do not
// equal"), "contain" when left out. bench/compare-window-with-cli runs it beside sievix-cli.

#include "fake_desktop.h"
#include "platform/startup_values.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

template <typename T>
T* Control(QWidget& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) {
    std::fprintf(stderr, "window_run_benchmark: the window has no %s\n", name);
    std::exit(2);
  }
  return control;
}

int Usage() {
  std::fprintf(stderr,
               "usage: window_run_benchmark INPUT OUTPUT OPERAND [OPERATOR [case-sensitive]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6)
    return Usage();
  const std::string caseArgument = argc > 5 ? argv[5] : "";
  if (!caseArgument.empty() && caseArgument != "case-sensitive")
    return Usage();

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // As the desktop program does: the engine folds case by the user's locale.
  std::setlocale(LC_ALL, "");

  sievix::platform::FakeDesktop desktop;
  // Yes to the overwrite question, No to the report so that nothing is opened. Without an
  // existing output file there is no overwrite question, and the first answer goes to the report.
  const bool outputExists = QFileInfo::exists(QString::fromLocal8Bit(argv[2]));
  if (outputExists)
    desktop.messageAnswers.push_back(sievix::platform::MessageAnswer::Yes);
  desktop.messageAnswers.push_back(sievix::platform::MessageAnswer::No);
  desktop.onProcessPendingEvents = [] {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  };

  const sievix::platform::StartupValues values{"Sievix", "0.0.0", "/nonexistent/",
                                               "/nonexistent/sievix.chm", "/nonexistent/"};
  sievix::ui::MainWindow window(desktop, values, sievix::ui::MainWindowHooks{});
  window.show();
  QCoreApplication::processEvents(QEventLoop::AllEvents);

  Control<QLineEdit>(window, "txtInputFile")->setText(QString::fromLocal8Bit(argv[1]));
  Control<QLineEdit>(window, "txtOutputFile")->setText(QString::fromLocal8Bit(argv[2]));
  Control<QLineEdit>(window, "txtKeep_0")->setText(QString::fromLocal8Bit(argv[3]));
  auto* condition = Control<QComboBox>(window, "cmbCondition_0");
  const QString operatorText = argc > 4 ? QString::fromLocal8Bit(argv[4]) : "contain";
  const int operatorIndex = condition->findText(operatorText, Qt::MatchExactly);
  if (operatorIndex < 0) {
    std::fprintf(stderr, "window_run_benchmark: no condition \"%s\"\n", argv[4]);
    return 2;
  }
  condition->setCurrentIndex(operatorIndex);
  Control<QCheckBox>(window, "chkCaseSensitive")->setChecked(!caseArgument.empty());
  QCoreApplication::processEvents(QEventLoop::AllEvents);

  const auto start = std::chrono::steady_clock::now();
  window.BtnOK_Click();
  const auto end = std::chrono::steady_clock::now();

  // Anything but the report (a check failing, a file error) means the figure is not a run's.
  if (desktop.messages.empty() || desktop.messages.back().title != "Process Complete") {
    const std::string said = desktop.messages.empty() ? "nothing"
                                                      : desktop.messages.back().title + ": " +
                                                            desktop.messages.back().text;
    std::fprintf(stderr, "window_run_benchmark: the run did not complete (%s)\n", said.c_str());
    return 1;
  }
  std::printf("%lld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count()));
  return 0;
}
