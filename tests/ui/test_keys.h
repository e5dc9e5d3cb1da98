#pragma once
// Delivers the keystroke notation the window sends ("{end}+{left 3}", "^c", "{del}",
// "+{insert}") to the focused widget as real key events, so that window tests see the
// keystrokes' real effect. The subset the main window uses; the platform's own sender can take
// its place.

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sievix::ui::testing {

inline void SendKeysToFocus(std::string_view keys) {
  static const std::map<std::string, Qt::Key> kNamed = {{"end", Qt::Key_End},
                                                        {"left", Qt::Key_Left},
                                                        {"del", Qt::Key_Delete},
                                                        {"insert", Qt::Key_Insert}};
  std::size_t at = 0;
  while (at < keys.size()) {
    Qt::KeyboardModifiers modifiers;
    for (;; ++at) {
      if (keys[at] == '^') {
        modifiers |= Qt::ControlModifier;
      } else if (keys[at] == '+') {
        modifiers |= Qt::ShiftModifier;
      } else if (keys[at] == '%') {
        modifiers |= Qt::AltModifier;
      } else {
        break;
      }
    }
    Qt::Key key;
    int count = 1;
    if (keys[at] == '{') {
      const std::size_t close = keys.find('}', at);
      std::string name(keys.substr(at + 1, close - at - 1));
      if (const std::size_t blank = name.find(' '); blank != std::string::npos) {
        count = std::stoi(name.substr(blank + 1));
        name.resize(blank);
      }
      key = kNamed.at(name);
      at = close + 1;
    } else if (keys[at] >= 'a' && keys[at] <= 'z') {
      key = static_cast<Qt::Key>(Qt::Key_A + (keys[at] - 'a'));
      ++at;
    } else {
      throw std::invalid_argument("keystroke not known to the test sender");
    }
    for (int i = 0; i < count; ++i)
      QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
}

}  // namespace sievix::ui::testing
