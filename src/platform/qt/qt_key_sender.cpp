#include "platform/qt/qt_key_sender.h"

#include "platform/posix/key_notation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace sievix::platform {

namespace {

struct QtKey {
  int key = Qt::Key_unknown;
  QString text;
};

QtKey KeyForCharacter(char32_t character, const KeyStroke& stroke) {
  QString text = QString::fromUcs4(&character, 1);
  const QString upper = text.toUpper();
  // Qt names a character key by its upper-case code point (Key_A for "a"); Latin-1 and ASCII
  // punctuation keep their own codes.
  const int key = upper.size() == 1 ? upper.at(0).unicode() : static_cast<int>(character);
  if (stroke.shift)
    text = upper;
  if (stroke.ctrl && character < 0x80 && QChar(character).isLetter()) {
    // What a keyboard reports for Ctrl and a letter: the control character.
    text = QString(QChar(static_cast<char16_t>(upper.at(0).unicode() & 0x1F)));
  }
  return {key, text};
}

QtKey KeyFor(const KeyStroke& stroke) {
  switch (stroke.key) {
    case NamedKey::Character:
      return KeyForCharacter(stroke.character, stroke);
    case NamedKey::End:
      return {Qt::Key_End, {}};
    case NamedKey::Home:
      return {Qt::Key_Home, {}};
    case NamedKey::Left:
      return {Qt::Key_Left, {}};
    case NamedKey::Right:
      return {Qt::Key_Right, {}};
    case NamedKey::Up:
      return {Qt::Key_Up, {}};
    case NamedKey::Down:
      return {Qt::Key_Down, {}};
    case NamedKey::PageUp:
      return {Qt::Key_PageUp, {}};
    case NamedKey::PageDown:
      return {Qt::Key_PageDown, {}};
    case NamedKey::Delete:
      return {Qt::Key_Delete, QStringLiteral("\x7f")};
    case NamedKey::Insert:
      return {Qt::Key_Insert, {}};
    case NamedKey::Backspace:
      return {Qt::Key_Backspace, QStringLiteral("\b")};
    case NamedKey::Enter:
      return {Qt::Key_Return, QStringLiteral("\r")};
    case NamedKey::Tab:
      return {stroke.shift ? Qt::Key_Backtab : Qt::Key_Tab, QStringLiteral("\t")};
    case NamedKey::Escape:
      return {Qt::Key_Escape, QStringLiteral("\x1b")};
    case NamedKey::F1:
    case NamedKey::F2:
    case NamedKey::F3:
    case NamedKey::F4:
    case NamedKey::F5:
    case NamedKey::F6:
    case NamedKey::F7:
    case NamedKey::F8:
    case NamedKey::F9:
    case NamedKey::F10:
    case NamedKey::F11:
    case NamedKey::F12:
      return {Qt::Key_F1 + (static_cast<int>(stroke.key) - static_cast<int>(NamedKey::F1)), {}};
  }
  return {};
}

Qt::KeyboardModifiers ModifiersOf(const KeyStroke& stroke) {
  Qt::KeyboardModifiers modifiers;
  if (stroke.ctrl)
    modifiers |= Qt::ControlModifier;
  if (stroke.shift)
    modifiers |= Qt::ShiftModifier;
  if (stroke.alt)
    modifiers |= Qt::AltModifier;
  return modifiers;
}

// The focused widget; else the active window; else, while the window system has not yet made
// our window active (just after it was shown), the focus widget of our one visible window.
QWidget* KeyTarget() {
  if (QWidget* focus = QApplication::focusWidget())
    return focus;
  if (QWidget* active = QApplication::activeWindow())
    return active;
  if (QWidget* modal = QApplication::activeModalWidget())
    return modal;
  QWidget* only = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || widget->windowType() == Qt::Popup ||
        widget->windowType() == Qt::ToolTip || widget->isMinimized())
      continue;
    if (only != nullptr)
      return nullptr;  // more than one: no guessing
    only = widget;
  }
  if (only == nullptr)
    return nullptr;
  return only->focusWidget() != nullptr ? only->focusWidget() : only;
}

bool IsWindowMenuChord(const KeyStroke& stroke) {
  return stroke.key == NamedKey::Character && stroke.character == U' ' && stroke.alt &&
         !stroke.ctrl;
}

// Alt+Space opens the window menu and the next key chooses from it. The desktop's own window
// menu is not ours to drive, so its commands act on the target's window directly: Restore,
// Minimise, Maximise, Close. Any other choice closes the menu with nothing done.
void ChooseFromWindowMenu(QWidget* target, const KeyStroke& choice) {
  QWidget* window = target->window();
  if (choice.key != NamedKey::Character)
    return;
  switch (QChar::toLower(static_cast<char32_t>(choice.character))) {
    case U'r':
      window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      window->show();
      break;
    case U'n':
      window->showMinimized();
      break;
    case U'x':
      window->showMaximized();
      break;
    case U'c':
      window->close();
      break;
    default:
      break;
  }
}

void ProcessAll() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

void SendKeysToFocusedWidget(std::string_view keys) {
  const std::optional<std::vector<KeyStroke>> strokes = ParseKeys(keys);
  if (!strokes)
    return;
  for (std::size_t i = 0; i < strokes->size(); ++i) {
    const KeyStroke& stroke = (*strokes)[i];
    // The focus may move between strokes ({tab}), so the target is looked up for each one.
    QPointer<QWidget> target = KeyTarget();
    if (target.isNull())
      break;
    if (IsWindowMenuChord(stroke)) {
      if (i + 1 < strokes->size())
        ChooseFromWindowMenu(target, (*strokes)[++i]);
      ProcessAll();
      continue;
    }
    const QtKey key = KeyFor(stroke);
    const Qt::KeyboardModifiers modifiers = ModifiersOf(stroke);
    QKeyEvent press(QEvent::KeyPress, key.key, modifiers, key.text);
    QCoreApplication::sendEvent(target, &press);
    if (!target.isNull()) {
      QKeyEvent release(QEvent::KeyRelease, key.key, modifiers, key.text);
      QCoreApplication::sendEvent(target, &release);
    }
    ProcessAll();
  }
  ProcessAll();
}

}  // namespace sievix::platform
