#pragma once
// The desktop's launcher (xdg-open on Linux) hands a document or a web address to the program
// the person chose for it. Started here without a shell, with the item as its one argument, so
// that its exit status tells whether the desktop found a program for the item.

#include <chrono>
#include <functional>
#include <string>

namespace sievix::platform {

enum class LaunchOutcome {
  Opened,        // the launcher ended with status 0
  Failed,        // it ended otherwise, or could not be started at all
  StillRunning,  // it had not ended when the wait was over: it counts as started
};

struct LaunchResult {
  LaunchOutcome outcome = LaunchOutcome::Failed;
  int processId = 0;  // of a launcher still running; 0 otherwise
};

// Starts launcher (a path, or a name looked up on PATH) with item as its only argument, in a
// session of its own and with no input, and waits at most `wait` for it to end, calling
// whileWaiting every few milliseconds meanwhile. A launcher still running afterwards is left to
// run; it is reaped by a later call or when the program ends.
[[nodiscard]] LaunchResult RunLauncher(const std::string& launcher, const std::string& item,
                                       std::chrono::milliseconds wait,
                                       const std::function<void()>& whileWaiting);

}  // namespace sievix::platform
