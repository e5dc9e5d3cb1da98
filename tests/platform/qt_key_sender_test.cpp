/*
 * Tests SendKeysToFocusedWidget, which reads a key string and delivers the keys to whatever widget
 * has focus as each key is sent. Going by these tests, braces name keys, optionally with a repeat
 * count, and also quote literal characters; a leading + adds Shift, ^ adds Control and % adds Alt.
 * The fixture shows a real window with two line edits, waits until it is active, focuses the first
 * and clears the clipboard.
 */
#include "platform/qt/qt_key_sender.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace sievix::platform {
namespace {

// A real window with two text boxes, active, the first one focused.
class KeySenderTest : public testing::Test {
 protected:
  // Waits for activation and asserts focus because every test sends keys to first_ through the
  // focus widget.
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window_);
    first_ = new QLineEdit(&window_);
    second_ = new QLineEdit(&window_);
    layout->addWidget(first_);
    layout->addWidget(second_);
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    first_->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), first_);
    // Cleared so the copy test sees only the text it copied.
    QApplication::clipboard()->clear();
  }

  QWidget window_;
  QLineEdit* first_ = nullptr;
  QLineEdit* second_ = nullptr;
};

TEST_F(KeySenderTest, SelectsTheLastCharactersOfTheText) {
  first_->setText("/home/me/list.txt");
  first_->setCursorPosition(0);
  // The text is 17 characters long: {end} puts the caret at 17, and Shift+Left three times ends at
  // 14, selecting "txt".
  SendKeysToFocusedWidget("{end}+{left 3}");
  EXPECT_EQ(first_->selectedText(), "txt");
  // As with a real keyboard: the selection is anchored at the end and the caret moved left.
  EXPECT_EQ(first_->selectionStart(), 14);
  EXPECT_EQ(first_->cursorPosition(), 14);
  // Typing replaces the selection.
  SendKeysToFocusedWidget("csv");
  EXPECT_EQ(first_->text(), "/home/me/list.csv");
}

TEST_F(KeySenderTest, CopyDeleteAndPasteWorkOnTheFocusedBox) {
  first_->setText("abcdef");
  SendKeysToFocusedWidget("{end}+{left 2}");
  SendKeysToFocusedWidget("^c");
  EXPECT_EQ(QApplication::clipboard()->text(), "ef");
  SendKeysToFocusedWidget("{del}");
  EXPECT_EQ(first_->text(), "abcd");
  // {home} moves the caret to 0 and drops the selection; Shift+Insert pastes "ef" there, leaving
  // the caret at 2.
  SendKeysToFocusedWidget("{home}+{insert}");
  EXPECT_EQ(first_->text(), "efabcd");
  EXPECT_EQ(first_->cursorPosition(), 2);
}

TEST_F(KeySenderTest, TypesCharactersAndBlanks) {
  first_->clear();
  // "+d" types a shifted D, while {+} and {{} type the plus and the brace literally. The last two
  // bytes are one UTF-8 character, typed as text.
  SendKeysToFocusedWidget("ab{ }C+d{+}{{}\xc3\xa9");
  EXPECT_EQ(first_->text(), QString::fromUtf8("ab CD+{\xc3\xa9"));
}

TEST_F(KeySenderTest, FollowsTheFocusAfterATab) {
  first_->setText("one");
  second_->clear();
  // Characters after the tab reach second_, so the focus widget is looked up again for each key.
  SendKeysToFocusedWidget("{tab}two");
  EXPECT_EQ(QApplication::focusWidget(), second_);
  EXPECT_EQ(first_->text(), "one");
  EXPECT_EQ(second_->text(), "two");
}

TEST_F(KeySenderTest, WindowMenuRestoreTypesNothingAndRestoresTheWindow) {
  first_->setText("kept");
  window_.showMinimized();
  QApplication::processEvents();
  // Alt+Space opens the window menu and r restores the window; neither types into the box, and
  // neither does q on the menu.
  SendKeysToFocusedWidget("%{ }r");
  EXPECT_EQ(first_->text(), "kept");
  EXPECT_FALSE(window_.windowState() & Qt::WindowMinimized);
  SendKeysToFocusedWidget("%{ }q");
  EXPECT_EQ(first_->text(), "kept");
}

TEST_F(KeySenderTest, ReachesTheBoxBeforeTheWindowIsActive) {
  // No window is active and nothing has focus, yet with only one window shown the keys still reach
  // first_.
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  first_->setText("abc");
  SendKeysToFocusedWidget("{end}+{left 2}");
  EXPECT_EQ(first_->selectedText(), "bc");

  // With a second window shown and neither active there is no telling where keys belong.
  QWidget other;
  other.show();
  QApplication::setActiveWindow(nullptr);
  // With two windows and neither active, the delete is not delivered anywhere, so the text stays
  // "abc".
  SendKeysToFocusedWidget("{del}");
  EXPECT_EQ(first_->text(), "abc");
}

TEST_F(KeySenderTest, MalformedTextSendsNothing) {
  first_->setText("kept");
  // An unclosed brace or an unknown key name rejects the whole string, so even the "abc" before
  // the bad key is not typed.
  SendKeysToFocusedWidget("{del");
  SendKeysToFocusedWidget("abc{nosuchkey}");
  EXPECT_EQ(first_->text(), "kept");
}

}  // namespace
}  // namespace sievix::platform
