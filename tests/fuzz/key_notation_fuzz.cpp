// The keystroke notation on any text. Properties: a text taken is UTF-8; the strokes of a text,
// written back in the notation one by one, give the same strokes again; and two texts taken one
// after the other give the strokes of each, one after the other (the input is cut in two at the
// place its first byte names).

#include "fuzz_support.h"
#include "platform/posix/key_notation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using sievix::fuzz::Check;
using sievix::fuzz::Shown;
using sievix::platform::KeyStroke;
using sievix::platform::NamedKey;
using sievix::platform::ParseKeys;

// Whether text is well-formed UTF-8: no stray or missing continuation bytes, no overlong form,
// no surrogate, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t least = 0;
    char32_t character = 0;
    if (lead < 0x80) {
      length = 1;
      character = lead;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      length = 2, least = 0x80, character = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, least = 0x800, character = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4, least = 0x10000, character = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - at < length)
      return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80)
        return false;
      character = (character << 6) | (next & 0x3Fu);
    }
    if (character < least || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
      return false;
    at += length;
  }
  return true;
}

std::string AsUtf8(char32_t c) {
  std::string text;
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (c >> 6)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (c >> 12)));
    text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (c >> 18)));
    text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return text;
}

// The names the notation gives the keys that are not characters, as a person writes them.
std::string_view NameOf(NamedKey key) {
  switch (key) {
    case NamedKey::End:
      return "end";
    case NamedKey::Home:
      return "home";
    case NamedKey::Left:
      return "left";
    case NamedKey::Right:
      return "right";
    case NamedKey::Up:
      return "up";
    case NamedKey::Down:
      return "down";
    case NamedKey::PageUp:
      return "pgup";
    case NamedKey::PageDown:
      return "pgdn";
    case NamedKey::Delete:
      return "del";
    case NamedKey::Insert:
      return "ins";
    case NamedKey::Backspace:
      return "bs";
    case NamedKey::Enter:
      return "enter";
    case NamedKey::Tab:
      return "tab";
    case NamedKey::Escape:
      return "esc";
    case NamedKey::F1:
      return "f1";
    case NamedKey::F2:
      return "f2";
    case NamedKey::F3:
      return "f3";
    case NamedKey::F4:
      return "f4";
    case NamedKey::F5:
      return "f5";
    case NamedKey::F6:
      return "f6";
    case NamedKey::F7:
      return "f7";
    case NamedKey::F8:
      return "f8";
    case NamedKey::F9:
      return "f9";
    case NamedKey::F10:
      return "f10";
    case NamedKey::F11:
      return "f11";
    case NamedKey::F12:
      return "f12";
    case NamedKey::Character:
      break;
  }
  return {};
}

// Each stroke on its own: its modifiers, then the key; characters the notation uses itself
// stand in braces.
std::string Written(const std::vector<KeyStroke>& strokes) {
  std::string text;
  for (const KeyStroke& stroke : strokes) {
    if (stroke.ctrl)
      text += '^';
    if (stroke.shift)
      text += '+';
    if (stroke.alt)
      text += '%';
    if (stroke.key != NamedKey::Character) {
      text.append("{").append(NameOf(stroke.key)).append("}");
    } else if (stroke.character < 0x80 &&
               std::string_view("^+%~(){}").find(static_cast<char>(stroke.character)) !=
                   std::string_view::npos) {
      text.append("{").append(AsUtf8(stroke.character)).append("}");
    } else {
      text.append(AsUtf8(stroke.character));
    }
  }
  return text;
}

std::string Shown(const std::vector<KeyStroke>& strokes) {
  return std::to_string(strokes.size()) + " strokes, \"" + Shown(Written(strokes)) + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = sievix::fuzz::AsText(data, size);
  const std::optional<std::vector<KeyStroke>> strokes = ParseKeys(text);
  if (strokes) {
    Check(IsUtf8(text), "a text taken is UTF-8", Shown(text));
    const std::string written = Written(*strokes);
    const std::optional<std::vector<KeyStroke>> again = ParseKeys(written);
    Check(again == strokes, "the strokes written back give the same strokes",
          "\"" + Shown(text) + "\" gave " + Shown(*strokes) + ", written back " +
              (again ? Shown(*again) : "refused"));
  }

  if (size == 0)
    return 0;
  const std::size_t cut = data[0] % (size + 1);
  const std::optional<std::vector<KeyStroke>> first = ParseKeys(text.substr(0, cut));
  const std::optional<std::vector<KeyStroke>> second = ParseKeys(text.substr(cut));
  if (first && second) {
    std::vector<KeyStroke> joined = *first;
    joined.insert(joined.end(), second->begin(), second->end());
    Check(strokes == joined, "two texts one after the other give their strokes in turn",
          "\"" + Shown(text.substr(0, cut)) + "\" then \"" + Shown(text.substr(cut)) + "\" gave " +
              (strokes ? Shown(*strokes) : "refused") + ", each alone " + Shown(joined));
  }
  return 0;
}
