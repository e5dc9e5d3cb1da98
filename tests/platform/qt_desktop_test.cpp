/*
 * Checks QtDesktop against live Qt application state: the override-cursor stack, primary-screen
 * metrics, event dispatch, program launching, the desktop launcher's exit status and immediate
 * process exit. Each test builds its own QtDesktop and checks effects outside the object, such as
 * Qt's global cursor, files created on disk or a child process's exit. The launcher test puts a
 * shell script named xdg-open first on PATH and points the XDG folders at a path that does not
 * exist, so that script receives every open request.
 */
#include "platform/qt/qt_desktop.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace sievix::platform {
namespace {

// Qt keeps override cursors on a stack. The second Busy must not push again: after a single
// restoreOverrideCursor the IBeam shows. Default must then empty the whole stack, including the
// other code's IBeam entry. Calling Default on an empty stack must leave it null.
TEST(QtDesktop, BusyPointerIsSetOnceAndDefaultRemovesEveryOverride) {
  QtDesktop desktop;
  QGuiApplication::setOverrideCursor(Qt::IBeamCursor);  // someone else's override below ours
  desktop.SetPointer(Pointer::Busy);
  desktop.SetPointer(Pointer::Busy);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  QGuiApplication::restoreOverrideCursor();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);

  desktop.SetPointer(Pointer::Busy);
  desktop.SetPointer(Pointer::Default);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  desktop.SetPointer(Pointer::Default);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(QtDesktop, ScreenSizeIsInTwipsAtTheLogicalDpi) {
  QtDesktop desktop;
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(desktop.ScreenWidth(),
            std::lround(screen->size().width() * 1440.0 / screen->logicalDotsPerInchX()));
  EXPECT_EQ(desktop.ScreenHeight(),
            std::lround(screen->size().height() * 1440.0 / screen->logicalDotsPerInchY()));
  if (screen->logicalDotsPerInchX() == 96.0) {
    EXPECT_EQ(desktop.ScreenWidth(), screen->size().width() * 15);
  }
}

TEST(QtDesktop, PendingEventsAreHandledBeforeItReturns) {
  QtDesktop desktop;
  QObject receiver;
  bool ran = false;
  // A queued call runs only when posted events are dispatched, so ran becomes true only if
  // ProcessPendingEvents dispatches them.
  QMetaObject::invokeMethod(
      &receiver, [&ran] { ran = true; }, Qt::QueuedConnection);
  desktop.ProcessPendingEvents();
  EXPECT_TRUE(ran);
}

// While it waits for the display's next frame the program stays alive: timers fire, posted
// work runs, windows repaint.
TEST(QtDesktop, WaitingForAFrameHandlesEventsMeanwhile) {
  QtDesktop desktop;
  QObject receiver;
  int ran = 0;
  // A zero-millisecond timer and a queued call both need an event-loop pass. The count reaches 2
  // only if one WaitForNextFrame dispatched both.
  QTimer::singleShot(0, &receiver, [&ran] { ++ran; });
  QMetaObject::invokeMethod(
      &receiver, [&ran] { ++ran; }, Qt::QueuedConnection);
  desktop.WaitForNextFrame();
  EXPECT_EQ(ran, 2);
  desktop.WaitForNextFrame();  // and the next frame comes as well
}

TEST(QtDesktop, StartsAProgramWithItsArgumentsAndFolderAndNoShell) {
  QtDesktop desktop;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A shell would split the blank, end the command at the semicolon and expand $(...). touch
  // creating a file with exactly this name shows the argument arrives untouched.
  ASSERT_TRUE(desktop.StartProgram("touch", {"plain", "with blank;$(nothing)"},
                                   folder.path().toStdString()));
  const QDir dir(folder.path());
  const auto started = [&dir] {
    return dir.exists("plain") && dir.exists("with blank;$(nothing)");
  };
  // Poll for up to 500 × 20 ms = 10 s, because nothing here assumes the program has finished when
  // StartProgram returns.
  for (int i = 0; i < 500 && !started(); ++i)
    QTest::qWait(20);
  EXPECT_TRUE(started());
  EXPECT_FALSE(desktop.StartProgram(folder.filePath("no-such-program").toStdString(), {},
                                    folder.path().toStdString()));
}

// Documents and web addresses go to the desktop's launcher as its one argument; its exit status
// decides, so a launcher that finds no program for the item is reported as a failure.
TEST(QtDesktop, OpensDocumentsAndAddressesThroughTheLaunchersExitStatus) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString launcher = folder.filePath("xdg-open");
  // Writes an executable, owner-only shell script. It saves its first argument into a file named
  // after the script plus ".argument", then exits with the given status.
  const auto standIn = [&](int status) {
    QFile file(launcher);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Only %1 is replaced by arg(); printf's '%s' and the shell's $1 and $0 stay as written.
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" >\"$0.argument\"\nexit %1\n")
                   .arg(status)
                   .toUtf8());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  const auto argument = [&] {
    QFile file(launcher + ".argument");
    // Returns an empty string if the script never ran and so never wrote the file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  // The stand-in "xdg-open" is the desktop's launcher, and the desktop has no program of its
  // own for documents: the launcher decides.
  const testing::ScopedEnvironment path(
      "PATH", QFile::encodeName(folder.path() + ":" + qEnvironmentVariable("PATH")).constData());
  // All four XDG variables name the same path, which is never created.
  const QByteArray noDesktop = QFile::encodeName(folder.filePath("no-desktop"));
  const testing::ScopedEnvironment dataHome("XDG_DATA_HOME", noDesktop.constData());
  const testing::ScopedEnvironment dataDirs("XDG_DATA_DIRS", noDesktop.constData());
  const testing::ScopedEnvironment configHome("XDG_CONFIG_HOME", noDesktop.constData());
  const testing::ScopedEnvironment configDirs("XDG_CONFIG_DIRS", noDesktop.constData());
  QtDesktop desktop;
  const QString address = "https://example.com/history?from=2.2.2&a b";

  standIn(0);
  EXPECT_TRUE(desktop.OpenWebAddress(address.toStdString()));
  EXPECT_EQ(argument(), address);
  // The relative name is resolved against the working directory, which is switched to the
  // temporary folder and restored before the check. The file does not need to exist to be opened.
  const QString current = QDir::currentPath();
  QDir::setCurrent(folder.path());
  EXPECT_TRUE(desktop.OpenWithDefaultApplication("out put.new"));
  QDir::setCurrent(current);
  EXPECT_EQ(argument(), folder.filePath("out put.new")) << "made absolute";

  // A nonzero exit status makes both kinds of open report false.
  standIn(3);
  EXPECT_FALSE(desktop.OpenWebAddress(address.toStdString()));
  EXPECT_FALSE(desktop.OpenWithDefaultApplication(folder.filePath("out.new").toStdString()));

  // No launcher installed at all.
  const testing::ScopedEnvironment nowhere("PATH",
                                           QFile::encodeName(folder.filePath("empty")).constData());
  // PATH now names only a missing folder, so no launcher can be found.
  EXPECT_FALSE(desktop.OpenWebAddress(address.toStdString()));
}

// EXPECT_EXIT runs the block in a child process that must exit with code 0. "kept" is never
// flushed or closed explicitly, so it reaches the file only through stdio's buffers being flushed.
// The file-creating destructor must not run.
TEST(QtDesktopDeathTest, EndAtOnceRunsNoCleanUpButKeepsWrittenText) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray written = QFile::encodeName(folder.filePath("written.txt"));
  const QByteArray unloaded = QFile::encodeName(folder.filePath("unloaded.txt"));
  struct UnloadHandler {
    QByteArray marker;
    // Creates the marker file; this runs only if the block's scope is left normally.
    ~UnloadHandler() { QFile(QString::fromLocal8Bit(marker)).open(QIODevice::WriteOnly); }
  };
  EXPECT_EXIT(
      {
        UnloadHandler handler{unloaded};
        std::FILE* file = std::fopen(written.constData(), "w");
        std::fputs("kept", file);
        QtDesktop().EndAtOnce();
      },
      ::testing::ExitedWithCode(0), "");
  QFile writtenFile(QString::fromLocal8Bit(written));
  ASSERT_TRUE(writtenFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(writtenFile.readAll(), "kept");
  EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(unloaded)));
}

}  // namespace
}  // namespace sievix::platform
