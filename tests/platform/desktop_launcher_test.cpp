// The desktop's launcher run for real, with stand-in launchers that succeed, fail, are killed,
// never end or are not there at all.

#include "platform/posix/desktop_launcher.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>

namespace sievix::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DesktopLauncherTest : public ::testing::Test {
 protected:
  // A stand-in launcher: a shell script with this body, which may note its arguments in
  // "arguments" beside itself.
  std::string StandIn(const std::string& name, const std::string& body) const {
    const std::string path = folder_.File(name);
    testing::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  testing::TempFolder folder_;
};

TEST_F(DesktopLauncherTest, TheExitStatusTellsWhetherTheItemWasOpened) {
  struct Case {
    const char* what;
    std::string body;
    LaunchOutcome outcome;
  };
  const Case cases[] = {
      {"exits 0", "exit 0", LaunchOutcome::Opened},
      {"exits 3, as when no program is set up for the item", "exit 3", LaunchOutcome::Failed},
      {"exits 1 after a while", "sleep 0.2; exit 1", LaunchOutcome::Failed},
      {"killed by a signal", "kill -TERM $$", LaunchOutcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LaunchResult result = RunLauncher(StandIn("launcher", c.body), "/some/file.txt", 10s, {});
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.processId, 0);
  }
}

TEST_F(DesktopLauncherTest, TheItemIsOneArgumentWhateverItHoldsAndNoShellSeesIt) {
  const std::string launcher =
      StandIn("launcher", "printf '%s|' \"$#\" \"$@\" >\"$(dirname \"$0\")/arguments\"");
  for (const std::string item : {"/data/a file; rm -rf $HOME `x` \"q\".txt",
                                 "https://example.com/a b/?q=1&r=%20#x", "-not-an-option"}) {
    SCOPED_TRACE(item);
    ASSERT_EQ(RunLauncher(launcher, item, 10s, {}).outcome, LaunchOutcome::Opened);
    EXPECT_EQ(testing::ReadFile(folder_.File("arguments")), "1|" + item + "|");
  }
}

TEST_F(DesktopLauncherTest, AMissingLauncherFails) {
  EXPECT_EQ(RunLauncher(folder_.File("no-such-launcher"), "x", 10s, {}).outcome,
            LaunchOutcome::Failed);
  EXPECT_EQ(RunLauncher("sievix-no-such-launcher-on-path", "x", 10s, {}).outcome,
            LaunchOutcome::Failed);
  // Present but not a program.
  testing::WriteFile(folder_.File("not-a-program"), "text");
  EXPECT_EQ(RunLauncher(folder_.File("not-a-program"), "x", 10s, {}).outcome,
            LaunchOutcome::Failed);
}

// A launcher that stays (one that runs the browser itself, in the foreground) counts as started
// once the wait is over; it is left running, and reaped by a later launch once it has ended.
TEST_F(DesktopLauncherTest, ALauncherStillRunningAfterTheWaitCountsAsStarted) {
  int looks = 0;
  const LaunchResult result =
      RunLauncher(StandIn("launcher", "exec sleep 600"), "x", 300ms, [&looks] { ++looks; });
  ASSERT_EQ(result.outcome, LaunchOutcome::StillRunning);
  ASSERT_GT(result.processId, 0);
  // Once at least, however slowly the machine let the wait go round.
  EXPECT_GE(looks, 1) << "the wait let the caller go on with its own work";
  EXPECT_EQ(::kill(result.processId, 0), 0) << "left running";

  ASSERT_EQ(::kill(result.processId, SIGKILL), 0);
  // Ended, but not yet reaped: until the next launch it is a zombie of ours.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(result.processId), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(RunLauncher(StandIn("quick", "exit 0"), "x", 10s, {}).outcome, LaunchOutcome::Opened);
  errno = 0;
  EXPECT_EQ(::kill(result.processId, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "reaped";
}

}  // namespace
}  // namespace sievix::platform
