#pragma once
// Opening a document with the program the desktop chose for its type, as freedesktop.org's MIME
// applications say (mimeapps.list and the desktop entries under XDG_CONFIG_HOME, XDG_DATA_HOME
// and XDG_DATA_DIRS, read by GLib's GIO), but never with this program itself: Sievix offers
// itself for text, and its output opened in a second Sievix would become that one's input.
// Free of Qt, whose headers do not mix with GLib's.

#include <string>
#include <string_view>

namespace sievix::platform {

enum class HandlerOutcome {
  Started,         // a program other than this one was started with the document
  NoOtherHandler,  // the desktop has programs for the type, but none but this one starts
  NoHandlerKnown,  // the desktop has no program for the type at all
};

// Starts the first program for the type of the document at path (by its name and first bytes),
// in the desktop's order of preference, its default first, that is not this program: neither
// the desktop entry ownEntry ("sievix.desktop") nor an entry that runs ownExecutable. Returns
// without waiting for it.
[[nodiscard]] HandlerOutcome OpenWithHandlerOtherThanOurs(const std::string& path,
                                                          std::string_view ownEntry,
                                                          const std::string& ownExecutable);

}  // namespace sievix::platform
