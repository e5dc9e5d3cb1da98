#include "platform/qt/qt_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sievix::platform {
namespace {

TEST(MessageBox, QuestionHasYesAndNoWithYesTheDefault) {
  QMessageBox box;
  SetUpMessageBox(box, "Output file exists.\rReplace it?", "File Exists", MessageIcon::Question,
                  MessageButtons::YesNo);
  EXPECT_EQ(box.windowTitle(), "File Exists");
  EXPECT_EQ(box.text(), "Output file exists.\nReplace it?");
  EXPECT_EQ(box.icon(), QMessageBox::Question);
  EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Yes));
  EXPECT_EQ(box.escapeButton(), nullptr);
  // Captions of our own, whatever the desktop's theme would call them: they give Alt+Y, Alt+N.
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Yes");
  EXPECT_EQ(box.button(QMessageBox::No)->text(), "&No");
}

TEST(MessageBox, ErrorHasOneOkButton) {
  QMessageBox box;
  SetUpMessageBox(box, "Lines:  3\r\rDone", "  Two  blanks ", MessageIcon::Critical,
                  MessageButtons::Ok);
  EXPECT_EQ(box.windowTitle(), "  Two  blanks ");
  EXPECT_EQ(box.text(), "Lines:  3\n\nDone");
  EXPECT_EQ(box.icon(), QMessageBox::Critical);
  EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
  EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Ok));
}

TEST(MessageBox, TextThatLooksLikeMarkupIsShownAsWritten) {
  QMessageBox box;
  SetUpMessageBox(box, "Cannot open <b>x</b>.txt", "Error", MessageIcon::Critical,
                  MessageButtons::Ok);
  EXPECT_EQ(box.textFormat(), Qt::PlainText);
  EXPECT_EQ(box.text(), "Cannot open <b>x</b>.txt");
}

TEST(MessageBox, ClickingAButtonGivesItsAnswer) {
  struct Case {
    MessageButtons buttons;
    QMessageBox::StandardButton clicked;
    MessageAnswer answer;
  };
  for (const Case& c : {Case{MessageButtons::YesNo, QMessageBox::Yes, MessageAnswer::Yes},
                        Case{MessageButtons::YesNo, QMessageBox::No, MessageAnswer::No},
                        Case{MessageButtons::Ok, QMessageBox::Ok, MessageAnswer::Ok}}) {
    QMessageBox box;
    SetUpMessageBox(box, "text", "title", MessageIcon::Question, c.buttons);
    // The box's own button, clicked while it is open without a modal loop.
    box.open();
    box.button(c.clicked)->click();
    EXPECT_EQ(AnswerFromButton(c.buttons, box.result()), c.answer);
  }
}

TEST(MessageBox, AYesNoBoxClosedAnotherWayAnswersNo) {
  EXPECT_EQ(AnswerFromButton(MessageButtons::YesNo, 0), MessageAnswer::No);
  EXPECT_EQ(AnswerFromButton(MessageButtons::YesNo, QMessageBox::Cancel), MessageAnswer::No);
}

// A box shown as the program shows it, active with its default button focused; keys go to the
// focused control as the person types them.
class OpenBox {
 public:
  explicit OpenBox(MessageButtons buttons)
      : box_("Replace it?", "Output File Already Exists", MessageIcon::Question, buttons, nullptr) {
    box_.open();
    box_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&box_));
  }
  MessageBox& Box() { return box_; }
  void Type(const std::vector<QKeyCombination>& keys) {
    for (const QKeyCombination& key : keys) {
      QWidget* focused = QApplication::focusWidget();
      QTest::keyClick(focused != nullptr ? focused : &box_, key.key(), key.keyboardModifiers());
    }
  }
  // The answer once the box has closed (buttons clicked by a shortcut take a moment), or
  // nothing while it stays open.
  std::optional<MessageAnswer> Answer(MessageButtons buttons, bool waitForClose) {
    if (waitForClose) {
      for (int i = 0; i < 100 && box_.isVisible(); ++i)
        QTest::qWait(10);
    } else {
      QTest::qWait(300);  // longer than a shortcut's animated click
    }
    if (box_.isVisible())
      return std::nullopt;
    return AnswerFromButton(buttons, box_.result());
  }

 private:
  MessageBox box_;
};

TEST(MessageBox, AQuestionIsAnsweredOnlyByYesOrNoAndEscapeDoesNothing) {
  struct Case {
    const char* what;
    MessageButtons buttons;
    std::vector<QKeyCombination> keys;
    std::optional<MessageAnswer> answer;  // none: the box is still open, nothing answered
  };
  const Case cases[] = {
      {"Escape on a question", MessageButtons::YesNo, {QKeyCombination(Qt::Key_Escape)}, {}},
      {"Escape twice, then Alt+N",
       MessageButtons::YesNo,
       {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::Key_Escape),
        QKeyCombination(Qt::AltModifier, Qt::Key_N)},
       MessageAnswer::No},
      {"Alt+Y",
       MessageButtons::YesNo,
       {QKeyCombination(Qt::AltModifier, Qt::Key_Y)},
       MessageAnswer::Yes},
      {"Alt+N",
       MessageButtons::YesNo,
       {QKeyCombination(Qt::AltModifier, Qt::Key_N)},
       MessageAnswer::No},
      {"Enter on Yes, focused at first",
       MessageButtons::YesNo,
       {QKeyCombination(Qt::Key_Return)},
       MessageAnswer::Yes},
      {"Tab to No, Enter",
       MessageButtons::YesNo,
       {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Return)},
       MessageAnswer::No},
      {"Tab to No, Escape",
       MessageButtons::YesNo,
       {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Escape)},
       {}},
      {"Escape on an OK box",
       MessageButtons::Ok,
       {QKeyCombination(Qt::Key_Escape)},
       MessageAnswer::Ok},
      {"Enter on an OK box",
       MessageButtons::Ok,
       {QKeyCombination(Qt::Key_Return)},
       MessageAnswer::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenBox open(c.buttons);
    open.Type(c.keys);
    EXPECT_EQ(open.Answer(c.buttons, c.answer.has_value()), c.answer);
  }
}

// The window manager's close (its close button, Alt+F4) comes from the window system; the
// program's own close (when it ends) does not.
TEST(MessageBox, TheWindowManagersCloseIsRefusedOnAQuestionOnly) {
  struct Case {
    MessageButtons buttons;
    bool fromWindowSystem;
    std::optional<MessageAnswer> answer;
  };
  for (const Case& c : {Case{MessageButtons::YesNo, true, std::nullopt},
                        Case{MessageButtons::Ok, true, MessageAnswer::Ok},
                        Case{MessageButtons::YesNo, false, MessageAnswer::No}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.buttons)) + (c.fromWindowSystem ? " wm" : ""));
    OpenBox open(c.buttons);
    if (c.fromWindowSystem) {
      QCloseEvent close;
      QSpontaneKeyEvent::setSpontaneous(&close);
      // Delivered as the window system delivers it (sendEvent would take the mark away).
      QApplication::instance()->notify(&open.Box(), &close);
      EXPECT_EQ(close.isAccepted(), c.answer.has_value());
    } else {
      open.Box().close();
    }
    EXPECT_EQ(open.Answer(c.buttons, c.answer.has_value()), c.answer);
  }
}

}  // namespace
}  // namespace sievix::platform
