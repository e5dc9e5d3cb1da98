#include "platform/posix/desktop_launcher.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace sievix::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLookInterval = std::chrono::milliseconds(5);

// Launchers that outlived their wait, to be reaped once they end, so none lingers as a zombie
// for longer than until the next launch.
std::vector<pid_t>& LingeringLaunchers() {
  static std::vector<pid_t> launchers;
  return launchers;
}

void ReapEndedLaunchers() {
  std::vector<pid_t>& launchers = LingeringLaunchers();
  std::erase_if(launchers, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Spawn attributes and file actions, released however the start ends.
struct SpawnSetup {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  bool ready = false;

  SpawnSetup() {
    if (posix_spawnattr_init(&attributes) != 0)
      return;
    if (posix_spawn_file_actions_init(&actions) != 0) {
      posix_spawnattr_destroy(&attributes);
      return;
    }
    ready = true;
    // Its own session, so that it and what it starts do not go down with our terminal; default
    // signal handling and mask, whatever ours are; no input from us.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                      POSIX_SPAWN_SETSIGDEF) == 0 &&
            posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

LaunchResult RunLauncher(const std::string& launcher, const std::string& item,
                         std::chrono::milliseconds wait,
                         const std::function<void()>& whileWaiting) {
  ReapEndedLaunchers();
  SpawnSetup setup;
  if (!setup.ready)
    return {};
  std::string program = launcher;
  std::string argument = item;
  char* arguments[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // Looked up on PATH when the name holds no slash; a launcher that cannot be run fails here.
  if (posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, arguments, environ) !=
      0) {
    return {};
  }

  const auto deadline = Clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      const bool opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      return {opened ? LaunchOutcome::Opened : LaunchOutcome::Failed, 0};
    }
    if (ended < 0 && errno != EINTR)
      return {};  // not ours to wait for any more: nothing tells whether it worked
    if (Clock::now() >= deadline)
      break;
    if (whileWaiting)
      whileWaiting();
    std::this_thread::sleep_for(kLookInterval);
  }
  LingeringLaunchers().push_back(pid);
  return {LaunchOutcome::StillRunning, pid};
}

}  // namespace sievix::platform
