#include "platform/qt/qt_message_box.h"

#include "platform/posix/message_text.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace sievix::platform {

namespace {

// A screen reader says what the box's icon shows, as a sighted person sees it.
void NameIconForReaders(QMessageBox& box, MessageIcon icon) {
  const QString name =
      icon == MessageIcon::Critical ? QStringLiteral("Error") : QStringLiteral("Question");
  for (QLabel* label : box.findChildren<QLabel*>()) {
    if (!label->pixmap().isNull())
      label->setAccessibleName(name);
  }
}

}  // namespace

void SetUpMessageBox(QMessageBox& box, std::string_view text, std::string_view title,
                     MessageIcon icon, MessageButtons buttons) {
  box.setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  // Plain text always: a file name with "<" in it must not turn the message into markup.
  box.setTextFormat(Qt::PlainText);
  const std::string shown = MessageBoxText(text);
  box.setText(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
  box.setIcon(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Question);
  NameIconForReaders(box, icon);
  if (buttons == MessageButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Our own captions, so that Alt+Y and Alt+N answer whatever the desktop's theme calls them.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
  }
}

MessageAnswer AnswerFromButton(MessageButtons buttons, int clickedButton) {
  if (buttons == MessageButtons::Ok)
    return MessageAnswer::Ok;
  // A question the person cannot close unanswered may still be closed by the program ending
  // under it; the answer is then the one that changes nothing.
  return clickedButton == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

MessageBox::MessageBox(std::string_view text, std::string_view title, MessageIcon icon,
                       MessageButtons buttons, QWidget* parent)
    : QMessageBox(parent), buttons_(buttons) {
  SetUpMessageBox(*this, text, title, icon, buttons);
}

void MessageBox::keyPressEvent(QKeyEvent* event) {
  // Qt would answer a question's Escape with No; a question has no cancel answer.
  if (buttons_ == MessageButtons::YesNo && event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QMessageBox::keyPressEvent(event);
}

void MessageBox::closeEvent(QCloseEvent* event) {
  // A close from the window system (the window manager's close button, Alt+F4) would answer
  // No; it is refused. The program's own close, as when it ends, goes through.
  if (buttons_ == MessageButtons::YesNo && event->spontaneous()) {
    event->ignore();
    return;
  }
  QMessageBox::closeEvent(event);
}

}  // namespace sievix::platform
