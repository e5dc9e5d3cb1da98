#include "platform/qt/qt_message_box.h"

#include "platform/posix/message_text.h"

#include <QLabel>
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
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
  }
}

MessageAnswer AnswerFromButton(MessageButtons buttons, int clickedButton) {
  if (buttons == MessageButtons::Ok)
    return MessageAnswer::Ok;
  // A Yes/No box has no escape button; should it close some other way (the program quitting
  // under it), the answer is the one that changes nothing.
  return clickedButton == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

}  // namespace sievix::platform
