#pragma once
// The keystroke notation the program's logic speaks: ^ Ctrl, + Shift, % Alt (each for the next
// key or the parenthesised group after it), named keys in braces ({end}, {left 3}, { }) and plain
// characters. Parsing is free of Qt, so it is tested on its own; the Qt sender turns the strokes
// into key events.

#include <optional>
#include <string_view>
#include <vector>

namespace sievix::platform {

enum class NamedKey {
  Character,  // the stroke types KeyStroke::character
  End,
  Home,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Delete,
  Insert,
  Backspace,
  Enter,
  Tab,
  Escape,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

struct KeyStroke {
  NamedKey key = NamedKey::Character;
  char32_t character = 0;  // for NamedKey::Character; a blank for { }
  bool ctrl = false;
  bool shift = false;
  bool alt = false;

  bool operator==(const KeyStroke&) const = default;
};

// Largest repeat count accepted in {name n}; a larger one makes the text malformed.
inline constexpr int kMaxKeyRepeat = 1000;

// The strokes of a text in the notation, in order; std::nullopt when the text is malformed
// (an unknown or unclosed brace name, an unbalanced parenthesis, a modifier with no key after
// it, a bad repeat count, or bytes that are not UTF-8). An empty text gives no strokes.
[[nodiscard]] std::optional<std::vector<KeyStroke>> ParseKeys(std::string_view keys);

}  // namespace sievix::platform
