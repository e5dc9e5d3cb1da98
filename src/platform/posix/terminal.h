#pragma once
// What a terminal shows: its width, and the columns it gives a character in the locale's rules.

namespace sievix::platform {

// The width in columns of the terminal at descriptor; 0 when it is no terminal or does not tell.
[[nodiscard]] int TerminalWidth(int descriptor);

// The columns a terminal gives character under the locale: 1, 0 for one that joins the one
// before it, 2 for a wide one; -1 for one it does not show as itself (a control character, or one
// the locale does not know).
[[nodiscard]] int CharacterColumns(char32_t character);

}  // namespace sievix::platform
