#include "platform/qt/qt_message_box.h"

#include <QAbstractButton>
#include <QPushButton>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sievix::platform
