/*
 * Turns the keystroke notation into a flat, ordered list of KeyStroke values by recursive descent.
 * ParseKeys builds a Parser, whose Run calls Sequence for the whole text; Sequence calls Item for
 * each key or group, and Item reads the modifier prefixes, then calls Sequence again for a
 * parenthesised group, Braced for a brace name, or NextCharacter for a plain UTF-8 character. All
 * of these share pos_, a byte offset that only moves forward, and strokes_, which grows in text
 * order. Any failure makes Run answer nullopt, and the strokes gathered so far are dropped.
 */
#include "platform/posix/key_notation.h"

#include "platform/posix/ascii_text.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace sievix::platform {

namespace {

// Modifiers only accumulate: a group's modifiers are ORed into each item inside it, so "^(ab)"
// gives Ctrl to both a and b, and nothing inside a group can turn one off.
struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;

  Modifiers operator|(const Modifiers& other) const {
    return {ctrl || other.ctrl, shift || other.shift, alt || other.alt};
  }
};

struct NameEntry {
  std::string_view name;
  NamedKey key;
};

// Braced matches these names without regard to ASCII case, so several spellings can map to one
// key.
constexpr std::array kNames = {
    NameEntry{"end", NamedKey::End},
    NameEntry{"home", NamedKey::Home},
    NameEntry{"left", NamedKey::Left},
    NameEntry{"right", NamedKey::Right},
    NameEntry{"up", NamedKey::Up},
    NameEntry{"down", NamedKey::Down},
    NameEntry{"pgup", NamedKey::PageUp},
    NameEntry{"pgdn", NamedKey::PageDown},
    NameEntry{"del", NamedKey::Delete},
    NameEntry{"delete", NamedKey::Delete},
    NameEntry{"ins", NamedKey::Insert},
    NameEntry{"insert", NamedKey::Insert},
    NameEntry{"bs", NamedKey::Backspace},
    NameEntry{"bksp", NamedKey::Backspace},
    NameEntry{"backspace", NamedKey::Backspace},
    NameEntry{"enter", NamedKey::Enter},
    NameEntry{"tab", NamedKey::Tab},
    NameEntry{"esc", NamedKey::Escape},
    NameEntry{"escape", NamedKey::Escape},
    NameEntry{"f1", NamedKey::F1},
    NameEntry{"f2", NamedKey::F2},
    NameEntry{"f3", NamedKey::F3},
    NameEntry{"f4", NamedKey::F4},
    NameEntry{"f5", NamedKey::F5},
    NameEntry{"f6", NamedKey::F6},
    NameEntry{"f7", NamedKey::F7},
    NameEntry{"f8", NamedKey::F8},
    NameEntry{"f9", NamedKey::F9},
    NameEntry{"f10", NamedKey::F10},
    NameEntry{"f11", NamedKey::F11},
    NameEntry{"f12", NamedKey::F12},
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<std::vector<KeyStroke>> Run() {
    if (!Sequence(Modifiers{}, false) || pos_ != text_.size())
      return std::nullopt;
    return std::move(strokes_);
  }

 private:
  // Items up to the end of the text, or up to the closing parenthesis of a group.
  bool Sequence(Modifiers outer, bool inGroup) {
    while (pos_ < text_.size()) {
      // At the top level a stray ")" fails here because inGroup is false; inside a group the ")"
      // is left for Item to step over.
      if (text_[pos_] == ')')
        return inGroup;
      if (!Item(outer))
        return false;
    }
    // Reaching the end of the text inside a group means its parenthesis was never closed.
    return !inGroup;
  }

  // One key or group, with the modifiers written before it.
  bool Item(Modifiers outer) {
    Modifiers own;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '^') {
        own.ctrl = true;
      } else if (c == '+') {
        own.shift = true;
      } else if (c == '%') {
        own.alt = true;
      } else {
        break;
      }
      ++pos_;
    }
    // For example, "^" or "+%" with nothing after them.
    if (pos_ >= text_.size())
      return false;  // a modifier with nothing after it
    const Modifiers mods = outer | own;
    switch (text_[pos_]) {
      case '(': {
        ++pos_;
        if (!Sequence(mods, true))
          return false;
        // Sequence succeeded in a group, so it stopped on a ")".
        ++pos_;  // the closing parenthesis
        return true;
      }
      // Reached only when modifiers come straight before ")" ("^)"), or when a "}" stands outside
      // any brace.
      case ')':
      case '}':
        return false;
      case '{':
        return Braced(mods);
      case '~':
        ++pos_;
        Add(NamedKey::Enter, 0, mods, 1);
        return true;
      default: {
        char32_t character = 0;
        if (!NextCharacter(character))
          return false;
        Add(NamedKey::Character, character, mods, 1);
        return true;
      }
    }
  }

  // {name} or {name n}; the name's first character may be any character, "}" and " " included.
  bool Braced(Modifiers mods) {
    ++pos_;
    const std::size_t nameStart = pos_;
    char32_t first = 0;
    // The first character is decoded before the name scan starts, so "{}}" and "{ }" read "}" and
    // " " as names rather than as ends.
    if (pos_ >= text_.size() || !NextCharacter(first))
      return false;
    while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '}')
      ++pos_;
    const std::string_view name = text_.substr(nameStart, pos_ - nameStart);

    int count = 1;
    if (pos_ < text_.size() && text_[pos_] == ' ') {
      ++pos_;
      const std::size_t digitsStart = pos_;
      // Digits are required after the blank, so "{left }" fails; "{left 0}" is accepted and adds
      // no strokes.
      count = 0;
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
        count = count * 10 + (text_[pos_] - '0');
        // Checking after each digit keeps count at most 10 × 1000 + 9, so it cannot overflow.
        if (count > kMaxKeyRepeat)
          return false;
        ++pos_;
      }
      if (pos_ == digitsStart)
        return false;
    }
    if (pos_ >= text_.size() || text_[pos_] != '}')
      return false;
    ++pos_;

    // A single character stands for itself: {+}, {{}, {}}, { }.
    std::size_t firstLength = 0;
    {
      // A second parser over name measures the byte length of its first character; "{é}" has a
      // 2-byte name and a length of 2, so it stands for é.
      Parser probe(name);
      char32_t ignored = 0;
      probe.NextCharacter(ignored);
      firstLength = probe.pos_;
    }
    if (firstLength == name.size()) {
      Add(NamedKey::Character, first, mods, count);
      return true;
    }
    for (const NameEntry& entry : kNames) {
      if (EqualIgnoringAsciiCase(entry.name, name)) {
        Add(entry.key, 0, mods, count);
        return true;
      }
    }
    return false;
  }

  // Decodes one UTF-8 character at pos_; false on a malformed sequence.
  bool NextCharacter(char32_t& character) {
    // Callers ensure pos_ < text_.size() before calling.
    const auto lead = static_cast<unsigned char>(text_[pos_]);
    int extra = 0;
    if (lead < 0x80) {
      character = lead;
    } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
      character = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      character = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
      character = lead & 0x07;
      extra = 3;
    } else {
      return false;
    }
    // All extra continuation bytes must lie within the text: with pos_ at 0, extra 2 and a size of
    // 2, this fails.
    if (pos_ + extra >= text_.size())
      return false;
    for (int i = 1; i <= extra; ++i) {
      const auto next = static_cast<unsigned char>(text_[pos_ + i]);
      if ((next & 0xC0) != 0x80)
        return false;
      character = (character << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not characters.
    if ((extra == 2 && character < 0x800) || (extra == 3 && character < 0x10000) ||
        (character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF)
      return false;
    // pos_ moves only on success, so a failed decode leaves it where it was.
    pos_ += extra + 1;
    return true;
  }

  void Add(NamedKey key, char32_t character, Modifiers mods, int count) {
    // A count of up to kMaxKeyRepeat adds that many identical strokes.
    for (int i = 0; i < count; ++i) {
      strokes_.push_back(KeyStroke{key, character, mods.ctrl, mods.shift, mods.alt});
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<KeyStroke> strokes_;
};

}  // namespace

std::optional<std::vector<KeyStroke>> ParseKeys(std::string_view keys) {
  return Parser(keys).Run();
}

}  // namespace sievix::platform
