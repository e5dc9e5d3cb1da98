#include "platform/qt/qt_help_window.h"

#include "platform/qt/qt_desktop.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace sievix::platform {
namespace {

QWidget* FindHelpWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "HelpWindow" && widget->isVisible())
      return widget;
  }
  return nullptr;
}

int CountHelpWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "HelpWindow")
      ++count;
  }
  return count;
}

// A help file path and, beside it, a long HTML book with two topics far down.
class HelpWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    helpFile_ = folder_.filePath("sievix.chm");
    QString html = "<html><head><title>Sievix Help</title></head><body>";
    for (int i = 0; i < 300; ++i)
      html += QString("<p>Filler paragraph %1</p>").arg(i);
    html += "<h2><a name=\"context-1\">Contents</a></h2>";
    for (int i = 0; i < 300; ++i)
      html += QString("<p>More filler %1</p>").arg(i);
    html += "<h2><a name=\"context-2\">Conditions</a></h2><p>last</p></body></html>";
    QFile book(helpFile_ + ".html");
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write(html.toUtf8());
  }

  QTemporaryDir folder_;
  QString helpFile_;
};

TEST_F(HelpWindowTest, ShowsTheBookBesideTheHelpFileAtTheTopic) {
  QtDesktop desktop;
  desktop.ShowHelp(helpFile_.toStdString(), 1);
  QWidget* window = FindHelpWindow();
  ASSERT_NE(window, nullptr);
  auto* browser = window->findChild<QTextBrowser*>("HelpBrowser");
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->source().toLocalFile(), helpFile_ + ".html");
  EXPECT_EQ(window->windowTitle(), "Sievix Help");
  QApplication::processEvents();
  const int atFirstTopic = browser->verticalScrollBar()->value();
  EXPECT_GT(atFirstTopic, 0);

  // A second request reuses the window and moves to the other topic.
  desktop.ShowHelp(helpFile_.toStdString(), 2);
  QApplication::processEvents();
  EXPECT_EQ(FindHelpWindow(), window);
  EXPECT_EQ(CountHelpWindows(), 1);
  EXPECT_GT(browser->verticalScrollBar()->value(), atFirstTopic);
}

TEST_F(HelpWindowTest, AMissingBookShowsNothing) {
  QtDesktop desktop;
  desktop.ShowHelp(folder_.filePath("other.chm").toStdString(), 1);
  EXPECT_EQ(FindHelpWindow(), nullptr);
}

// An owner in the middle of the screen, active, as the main window is when F1 is pressed.
class OwnedHelpWindowTest : public HelpWindowTest {
 protected:
  void SetUp() override {
    HelpWindowTest::SetUp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    owner_.setGeometry(QRect(area.center() - QPoint(100, 75), QSize(200, 150)));
    owner_.show();
    owner_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner_));
  }

  QWidget* Open() {
    desktop_.ShowHelp(helpFile_.toStdString(), 1);
    QWidget* window = FindHelpWindow();
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    return window;
  }

  QWidget owner_;
  QtDesktop desktop_;
};

// The screen is too narrow for the help beside its owner: it opens centred over it, within the
// screen, each time anew, wherever it was moved before.
TEST_F(OwnedHelpWindowTest, OpensCentredOverItsOwnerEachTime) {
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    QWidget* window = Open();
    ASSERT_NE(window, nullptr);
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(owner_.screen()->availableGeometry().contains(frame));
    const QPoint offCentre = frame.center() - owner_.frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);
    window->move(0, 0);
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FindHelpWindow(), nullptr);
    owner_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner_));
  }
}

// With the owner at the screen's left edge there is room on its right.
TEST_F(OwnedHelpWindowTest, OpensBesideItsOwnerWhereThereIsRoom) {
  owner_.move(owner_.screen()->availableGeometry().topLeft());
  QWidget* window = Open();
  ASSERT_NE(window, nullptr);
  const QRect frame = window->frameGeometry();
  const QRect ownerFrame = owner_.frameGeometry();
  EXPECT_TRUE(owner_.screen()->availableGeometry().contains(frame));
  EXPECT_GT(frame.left(), ownerFrame.right());
  EXPECT_EQ(frame.top(), ownerFrame.top());
  EXPECT_GE(frame.width(), 400);
  window->close();
}

TEST_F(OwnedHelpWindowTest, EscapeAndCtrlWCloseIt) {
  for (const QKeyCombination keys :
       {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
    SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
    QWidget* window = Open();
    ASSERT_NE(window, nullptr);
    auto* browser = window->findChild<QTextBrowser*>("HelpBrowser");
    QTest::keyClick(browser, Qt::Key_W);  // another key closes nothing
    QTest::keyClick(browser, Qt::Key_End);
    EXPECT_EQ(FindHelpWindow(), window);
    QTest::keyClick(browser, keys.key(), keys.keyboardModifiers());
    EXPECT_EQ(FindHelpWindow(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Beside its owner, on the right where there is room, else on the left, top edges level, as
// wide as the side allows down to the least width; over it where neither side has room; always
// inside the usable area of the owner's screen.
TEST(HelpWindowPlace, BesideOrOverTheOwnerWithinTheScreen) {
  const QSize preferred(736, 590);
  const int least = 400;
  struct Case {
    const char* what;
    QRect owner;
    QRect area;
    QRect place;
  };
  const QRect wide(0, 0, 1920, 1080);
  const QRect small(0, 0, 1024, 768);
  const Case cases[] = {
      {"room on the right", {100, 100, 540, 420}, wide, {648, 100, 736, 590}},
      {"room on the left only", {1300, 100, 540, 420}, wide, {556, 100, 736, 590}},
      {"low on the screen: raised into it", {100, 900, 540, 420}, wide, {648, 490, 736, 590}},
      {"less room on the right: narrower", {33, 33, 529, 399}, small, {570, 33, 454, 590}},
      {"no room on either side: centred over", {242, 174, 540, 420}, small, {143, 88, 736, 590}},
      {"on a second screen, beside it there",
       {2000, 50, 540, 420},
       {1920, 0, 1280, 1024},
       {2548, 50, 652, 590}},
      {"a screen smaller than the window: all of the screen",
       {0, 0, 300, 200},
       {0, 0, 640, 480},
       {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceBesideOrOver(c.owner, preferred, least, c.area), c.place) << c.what;
  }
}

TEST(HelpBook, NameAndAnchor) {
  EXPECT_EQ(HelpBookPath("/x/sievix.chm"), "/x/sievix.chm.html");
  EXPECT_EQ(HelpTopicAnchor(1), "context-1");
}

}  // namespace
}  // namespace sievix::platform
