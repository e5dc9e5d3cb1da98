#pragma once
// The desktop program put together: the Qt application and desktop, the main window with its
// hooks, the update check and the version-age reminder, handed to the start-up sequence.

namespace sievix::app {

// The desktop program's entry point, called by the executable's main.
int Main(int argc, char** argv);

}  // namespace sievix::app
