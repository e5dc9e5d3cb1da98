#pragma once
// The one way the program shows a web page: the desktop's default browser.

#include "platform/desktop.h"

#include <string_view>

namespace sievix::update {

// Hands address, unchanged, to the desktop's browser and returns at once: true when the desktop
// accepted it. Otherwise tells the person which address to visit by hand ("Error Launching
// Browser") and returns false once they have closed the message. Never waits for the browser.
bool OpenWebPage(platform::Desktop& desktop, std::string_view address);

}  // namespace sievix::update
