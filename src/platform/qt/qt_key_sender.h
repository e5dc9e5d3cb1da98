#pragma once
// Keystrokes in the program's notation delivered to the focused widget as Qt key events.

#include <string_view>

namespace sievix::platform {

// Sends press and release events for each stroke of keys (see key_notation.h) to
// QApplication::focusWidget(), or to the active window when nothing has the focus, and processes
// the events they cause before returning. A malformed text sends nothing. The events go straight
// to the widget, not through the window's shortcuts, so a menu command that sends its own
// shortcut keys does not run itself again.
void SendKeysToFocusedWidget(std::string_view keys);

}  // namespace sievix::platform
