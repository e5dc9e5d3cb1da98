#include "platform/qt_help_window.h"

#include "platform/qt_desktop.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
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

TEST(HelpBook, NameAndAnchor) {
  EXPECT_EQ(HelpBookPath("/x/sievix.chm"), "/x/sievix.chm.html");
  EXPECT_EQ(HelpTopicAnchor(1), "context-1");
}

}  // namespace
}  // namespace sievix::platform
