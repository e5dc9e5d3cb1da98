#pragma once
// The program's message boxes on Qt, built apart from showing them so their setup is tested
// without a modal loop.

#include "platform/desktop.h"

#include <QMessageBox>

#include <string_view>

class QCloseEvent;
class QKeyEvent;

namespace sievix::platform {

// Gives box the title, the text (lone CRs turned into line breaks, shown as plain text), the
// icon and the buttons: OK, or "&Yes" and "&No" with Yes the default.
void SetUpMessageBox(QMessageBox& box, std::string_view text, std::string_view title,
                     MessageIcon icon, MessageButtons buttons);

// The answer for the button a box was closed with.
MessageAnswer AnswerFromButton(MessageButtons buttons, int clickedButton);

// A message box set up as above. A question has exactly two answers: Escape does nothing and a
// close asked for by the window manager (its close button, Alt+F4, the window menu) is refused,
// so only Yes or No ends it: a click, Enter on the focused button, Alt+Y or Alt+N. A box with a
// single OK still closes on Escape and Enter.
class MessageBox : public QMessageBox {
 public:
  MessageBox(std::string_view text, std::string_view title, MessageIcon icon,
             MessageButtons buttons, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  MessageButtons buttons_;
};

}  // namespace sievix::platform
