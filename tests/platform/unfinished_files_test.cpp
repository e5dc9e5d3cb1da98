// How a program that removes its unfinished files on an interruption ends: settled once, by the
// interruption or by the program, whichever comes first. Each case runs in a child process of its
// own, where nothing has been settled yet.

#include "platform/posix/unfinished_files.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sievix::platform {
namespace {

using testing::TempFolder;

// A file made in folder and put on the list; the folder's descriptor stays open for the list.
UnfinishedFile MadeAndListed(const TempFolder& folder, const char* name) {
  testing::WriteFile(folder.File(name), "made");
  const int held = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  if (held < 0 || ::stat(folder.File(name).c_str(), &info) != 0)
    ::_exit(10);
  return UnfinishedFile(held, name, info.st_dev, info.st_ino);
}

using UnfinishedFilesDeathTest = ::testing::Test;

TEST_F(UnfinishedFilesDeathTest, AFinishedFileTurnsAnInterruptionAway) {
  TempFolder folder;
  EXPECT_EXIT(
      {
        UnfinishedFile finished = MadeAndListed(folder, "finished");
        UnfinishedFile unfinished = MadeAndListed(folder, "unfinished");
        finished.Finish();
        // A handler that comes now is told that the program has settled its outcome.
        if (SettleAsInterrupted())
          ::_exit(1);
        RemoveUnfinishedFiles();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The finished file is off the list; the other is still on it.
  EXPECT_TRUE(testing::Exists(folder.File("finished")));
  EXPECT_FALSE(testing::Exists(folder.File("unfinished")));
}

TEST_F(UnfinishedFilesDeathTest, TheFirstInterruptionAloneEndsTheProgram) {
  TempFolder folder;
  EXPECT_EXIT(
      {
        UnfinishedFile unfinished = MadeAndListed(folder, "unfinished");
        if (!SettleAsInterrupted())
          ::_exit(1);
        // A second signal, on another thread, leaves the end to the first.
        if (SettleAsInterrupted())
          ::_exit(2);
        RemoveUnfinishedFiles();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(testing::Exists(folder.File("unfinished")));
}

// The program that would finish its file once an interruption has come first waits for the
// handler to end the process (here the alarm ends it), and the file is not taken off the list.
TEST_F(UnfinishedFilesDeathTest, AFileFinishedAfterAnInterruptionWaitsForTheEnd) {
  TempFolder folder;
  EXPECT_EXIT(
      {
        UnfinishedFile unfinished = MadeAndListed(folder, "unfinished");
        if (!SettleAsInterrupted())
          ::_exit(1);
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(1);
        unfinished.Finish();
        ::_exit(2);
      },
      ::testing::KilledBySignal(SIGALRM), "");
  EXPECT_TRUE(testing::Exists(folder.File("unfinished")));
}

TEST_F(UnfinishedFilesDeathTest, TheProgramsOwnOutcomeHoldsOnce) {
  EXPECT_EXIT(
      {
        SettleOutcome();
        SettleOutcome();
        ::_exit(SettleAsInterrupted() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sievix::platform
