// Starts a stand-in updater for real through the Qt desktop, to see what it receives when no
// shell stands between: one argument, the whole command line, in the program folder.

#include "fake_desktop.h"
#include "platform/qt/qt_desktop.h"
#include "test_support.h"
#include "update/update_check.h"
#include "update/update_settings.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace sievix::update {
namespace {

namespace fs = std::filesystem;
using platform::MessageAnswer;

// Records every call like the fake, but starts programs for real. Ending at once is only
// recorded: the test process must live on to look at what the updater received.
class RealStartDesktop : public platform::FakeDesktop {
 public:
  bool StartProgram(std::string_view program, const std::vector<std::string>& arguments,
                    std::string_view workingFolder) override {
    static_cast<void>(FakeDesktop::StartProgram(program, arguments, workingFolder));
    return real.StartProgram(program, arguments, workingFolder);
  }
  platform::QtDesktop real;
};

// Writes its argument count, each argument on a line of its own, and its working folder.
constexpr const char* kStubUpdater =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/../received\"\n"
    "{ printf '%s\\n' \"$#\"; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; pwd; }"
    " > \"$out.part\"\n"
    "mv \"$out.part\" \"$out\"\n";

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class UpdaterStart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance())
      application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  static void TearDownTestSuite() { application_.reset(); }

  void SetUp() override {
    // A blank and a shell character in the folder's name: harmless only without a shell.
    fs::create_directory(root_.File("program folder;"));
    fs::permissions(root_.File("program folder;"), fs::perms(0755));
    values_ = {"Sievix", "2.2.2", root_.File("program folder;") + "/", "", ""};
  }

  void PutUpdater(fs::perms permissions) {
    const fs::path updater = values_.appFolder + "d-ereder.exe";
    testing::WriteFile(updater, kStubUpdater);
    fs::permissions(updater, permissions);
  }

  // The stub writes its record elsewhere and renames it, so a present file is complete.
  std::vector<std::string> WaitForRecord() const {
    const fs::path record = root_.File("received");
    for (int tries = 0; tries < 1000 && !fs::exists(record); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadLines(record);
  }

  static inline int argc_ = 1;
  static inline char programName_[] = "update_start_tests";
  static inline char* argv_[] = {programName_, nullptr};
  static inline std::unique_ptr<QApplication> application_;

  testing::TempFolder root_;
  platform::StartupValues values_;
};

TEST_F(UpdaterStart, UpdaterReceivesTheWholeLineAsOneArgumentAndTheProgramEnds) {
  PutUpdater(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  RealStartDesktop desktop;

  CheckForUpdates(desktop, values_);

  EXPECT_EQ(desktop.endedAtOnce, 1);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_TRUE(desktop.openedWebAddresses.empty());

  const std::vector<std::string> received = WaitForRecord();
  ASSERT_EQ(received.size(), 3u) << "argument count, the argument, the working folder";
  EXPECT_EQ(received[0], "1");
  EXPECT_EQ(received[1], std::string(kCallerToken) + " | " + kWebSiteAddress +
                             "/svx/update/v2.rtf | 2.2.2 | Sievix");
  EXPECT_EQ(fs::canonical(received[2]), fs::canonical(values_.appFolder));
}

TEST_F(UpdaterStart, MissingOrUnrunnableUpdaterFallsBackToTheHistoryPage) {
  // A missing updater is not even tried; one that is there but cannot run is.
  const std::pair<const char*, bool> cases[] = {{"missing", false}, {"not executable", true}};
  for (const auto& [name, present] : cases) {
    SCOPED_TRACE(name);
    if (present)
      PutUpdater(fs::perms::owner_read | fs::perms::owner_write);
    RealStartDesktop desktop;
    desktop.messageAnswers = {MessageAnswer::Yes};

    CheckForUpdates(desktop, values_);

    EXPECT_EQ(desktop.startedPrograms.size(), present ? 1u : 0u);
    EXPECT_EQ(desktop.openedWebAddresses,
              std::vector<std::string>{std::string(kWebSiteAddress) + "/svx/history.htm"});
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].title, "Version Check");
    EXPECT_EQ(desktop.endedAtOnce, 0);
  }
}

}  // namespace
}  // namespace sievix::update
