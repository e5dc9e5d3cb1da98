#pragma once
// Patterns for the tests, made at random from a small grammar and written twice: in RE2's syntax
// for the engine, and for a second engine (the standard library's ECMAScript regex on characters)
// that matches one decoded line at a time. The second form spells out what the first means here:
// case ignored as RE2 folds it (s also matches LONG S, k the KELVIN SIGN), a byte that is not
// valid UTF-8 matched by no part of a pattern, . matching every other character of a line.

#include <array>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace sievix::filter::reference {

// How the text of the tests is decoded into characters for the second engine.
enum class Decoding {
  Utf8,       // UTF-8; a byte outside a valid sequence is U+DC00 plus the byte, matched by nothing
  Latin1,     // each byte the character of its value (ISO-8859-1)
  OnlyAscii,  // the C locale: a byte from 128 up is U+10FF00 plus the byte, matching itself
};

inline constexpr wchar_t kNotUtf8 = 0xDC00;
inline constexpr wchar_t kOwnByte = 0x10FF00;

struct Pattern {
  std::string engine;   // RE2's syntax, in the operand's encoding
  std::wstring second;  // ECMAScript, over decoded characters
};

class PatternMaker {
 public:
  PatternMaker(std::mt19937& random, Decoding characters, bool caseSensitive)
      : random_(random), characters_(characters), caseSensitive_(caseSensitive) {}

  Pattern Make() { return Alternation(0); }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // The characters that a literal may be: in every encoding ASCII; é and É where there are such
  // characters; LONG S, KELVIN SIGN and the euro sign in UTF-8.
  std::vector<wchar_t> Literals() const {
    std::vector<wchar_t> literals = {L'a', L'b', L'A', L's', L'S', L'k',
                                     L'x', L'0', L'1', L' ', L'-'};
    if (characters_ == Decoding::OnlyAscii) {
      literals.push_back(static_cast<wchar_t>(kOwnByte + 0xE9));
    } else {
      literals.push_back(0xE9);
      literals.push_back(0xC9);
    }
    if (characters_ == Decoding::Utf8) {
      literals.push_back(0x17F);
      literals.push_back(0x212A);
      literals.push_back(0x20AC);
    }
    return literals;
  }

  // The characters that are one under RE2's folding of case, in the tests' alphabet.
  std::wstring Orbit(wchar_t c) const {
    if (caseSensitive_)
      return std::wstring(1, c);
    const bool utf8 = characters_ == Decoding::Utf8;
    const wchar_t lower = c >= L'A' && c <= L'Z' ? c + 32 : c;
    if (lower == L's' || c == 0x17F)
      return utf8 ? std::wstring{L's', L'S', 0x17F} : L"sS";
    if (lower == L'k' || c == 0x212A)
      return utf8 ? std::wstring{L'k', L'K', 0x212A} : L"kK";
    if (lower >= L'a' && lower <= L'z')
      return std::wstring{lower, static_cast<wchar_t>(lower - 32)};
    if ((c == 0xE9 || c == 0xC9) && characters_ != Decoding::OnlyAscii)
      return std::wstring{0xE9, 0xC9};
    return std::wstring(1, c);
  }

  // The operand's bytes for a character.
  std::string Encoded(wchar_t c) const {
    if (characters_ == Decoding::OnlyAscii && c >= kOwnByte)
      return std::string(1, static_cast<char>(c - kOwnByte));
    if (characters_ != Decoding::Utf8)
      return std::string(1, static_cast<char>(c));
    unsigned char bytes[4];
    std::size_t n;
    if (c < 0x80) {
      bytes[0] = static_cast<unsigned char>(c), n = 1;
    } else if (c < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F)), n = 2;
    } else {
      bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F)), n = 3;
    }
    return std::string(reinterpret_cast<const char*>(bytes), n);
  }

  // What no part of a pattern matches: bytes outside valid UTF-8.
  std::wstring Unmatchable() const {
    if (characters_ != Decoding::Utf8)
      return L"";
    return std::wstring{static_cast<wchar_t>(kNotUtf8 + 0x80), L'-',
                        static_cast<wchar_t>(kNotUtf8 + 0xFF)};
  }

  static std::wstring Escaped(wchar_t c) {
    if (std::wstring(L"\\^$.|?*+()[]{}-/").find(c) != std::wstring::npos)
      return std::wstring{L'\\', c};
    return std::wstring(1, c);
  }

  // The members of a class, for the second engine: each character with its orbit.
  std::wstring Members(const std::wstring& characters) const {
    std::wstring members;
    for (wchar_t c : characters)
      for (wchar_t member : Orbit(c))
        members += Escaped(member);
    return members;
  }

  Pattern Literal() {
    const std::vector<wchar_t> literals = Literals();
    // None of them is special in RE2's syntax outside a class.
    const wchar_t c = literals[Below(static_cast<int>(literals.size()))];
    return {Encoded(c), L"[" + Members(std::wstring(1, c)) + L"]"};
  }

  Pattern Class() {
    const std::vector<wchar_t> literals = Literals();
    std::wstring chosen;
    std::string engine;
    for (int n = 1 + Below(3); n > 0; --n) {
      const wchar_t c = literals[Below(static_cast<int>(literals.size()))];
      chosen += c;
      engine += c == L'-' ? "\\-" : Encoded(c);
    }
    std::wstring members = Members(chosen);
    if (Below(3) == 0) {
      engine += "a-c";
      members += caseSensitive_ ? L"a-c" : L"a-cA-C";
    }
    if (Below(3) == 0) {
      engine += "0-9";
      members += L"0-9";
    }
    if (Below(3) == 0)
      return {"[^" + engine + "]", L"[^" + members + Unmatchable() + L"]"};
    return {"[" + engine + "]", L"[" + members + L"]"};
  }

  Pattern Escape() {
    const std::wstring word = caseSensitive_ || characters_ != Decoding::Utf8
                                  ? L"0-9A-Za-z_"
                                  : std::wstring(L"0-9A-Za-z_") + wchar_t(0x17F) + wchar_t(0x212A);
    // Not \B: RE2 also finds it between the bytes of one character outside ASCII.
    switch (Below(7)) {
      case 0:
        return {"\\d", L"[0-9]"};
      case 1:
        return {"\\D", L"[^0-9" + Unmatchable() + L"]"};
      case 2:
        return {"\\w", L"[" + word + L"]"};
      case 3:
        return {"\\W", L"[^" + word + Unmatchable() + L"]"};
      case 4:
        return {"\\s", L"[\\t\\n\\f\\r ]"};
      case 5:
        return {"\\S", L"[^\\t\\n\\f\\r " + Unmatchable() + L"]"};
      default:
        return {"\\b", L"\\b"};
    }
  }

  Pattern Atom(int depth) {
    switch (Below(depth < 2 ? 9 : 7)) {
      case 0:
      case 1:
      case 2:
        return Literal();
      case 3:
        return Class();
      case 4:
        return Escape();
      case 5:
        return {".", characters_ == Decoding::Utf8 ? L"[^" + Unmatchable() + L"]" : L"[\\s\\S]"};
      case 6:
        return Below(2) == 0 ? Pattern{"^", L"^"} : Pattern{"$", L"$"};
      default: {
        const Pattern inner = Alternation(depth + 1);
        return {"(" + inner.engine + ")", L"(" + inner.second + L")"};
      }
    }
  }

  Pattern Item(int depth) {
    Pattern atom = Atom(depth);
    if (atom.engine == "^" || atom.engine == "$" || atom.engine == "\\b")
      return atom;
    static const char* const kRepeats[] = {"?", "*", "+", "{2}", "{1,3}", "{0,2}", "*?", "+?"};
    if (Below(3) != 0)
      return atom;
    const char* repeat = kRepeats[Below(8)];
    std::wstring wide(repeat, repeat + std::char_traits<char>::length(repeat));
    return {atom.engine + repeat, L"(?:" + atom.second + L")" + wide};
  }

  Pattern Sequence(int depth) {
    Pattern sequence;
    for (int n = 1 + Below(depth == 0 ? 4 : 2); n > 0; --n) {
      const Pattern item = Item(depth);
      sequence.engine += item.engine;
      sequence.second += item.second;
    }
    return sequence;
  }

  Pattern Alternation(int depth) {
    Pattern alternation = Sequence(depth);
    while (Below(depth == 0 ? 4 : 3) == 0) {
      const Pattern next = Sequence(depth);
      alternation.engine += "|" + next.engine;
      alternation.second += L"|" + next.second;
    }
    return alternation;
  }

  std::mt19937& random_;
  Decoding characters_;
  bool caseSensitive_;
};

// Whether the pattern of a set's row (0 or 1) matches somewhere in a line, as a reference tells.
using PatternMatcher = std::function<bool(std::size_t row, const std::string& line)>;

}  // namespace sievix::filter::reference
