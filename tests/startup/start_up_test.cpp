/*
 * Checks start-up: the paths derived from the program's location and the configuration folder,
 * creating the data folder, moving an old settings file from the program folder into it, reading a
 * path from the command line, and the question asked when another instance runs. StartupFolders
 * makes a temporary program folder and configuration folder and points XDG_CONFIG_HOME at the
 * latter while computing the values, and several tests build on it. InstanceTest drives RunStartUp
 * with a fake desktop and a window that logs each call, so the order of start-up steps can be
 * compared as a list of strings.
 */
#include "startup/start_up.h"

#include "fake_desktop.h"
#include "startup/window_placement.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdlib.h>
#include <sys/stat.h>

namespace sievix::startup {
namespace {

using sievix::testing::Exists;
using sievix::testing::ReadFile;
using sievix::testing::ScopedEnvironment;
using sievix::testing::TempFolder;
using sievix::testing::WriteFile;
namespace fs = std::filesystem;

TEST(StartupValues, FollowTheProgramAndTheSpecialFolder) {
  // appFolder is the program path up to and including its last slash; the help file is that folder
  // plus sievix.chm, and the data folder is the special folder plus "/Sievix/".
  const platform::StartupValues values =
      StartupValuesFor("/opt/sievix/bin/sievix", "/home/ann/.config");
  EXPECT_EQ(values.appName, "Sievix");
  EXPECT_EQ(values.appVersion, "2.2.2");
  EXPECT_EQ(values.appFolder, "/opt/sievix/bin/");
  EXPECT_EQ(values.helpFilePath, "/opt/sievix/bin/sievix.chm");
  EXPECT_EQ(values.dataFolder, "/home/ann/.config/Sievix/");
}

TEST(StartupValues, RootProgramFolderGetsNoSecondSlash) {
  // For "/sievix" the folder part is just "/", so the help path comes out as "/sievix.chm" rather
  // than "//sievix.chm".
  const platform::StartupValues values = StartupValuesFor("/sievix", "/cfg");
  EXPECT_EQ(values.appFolder, "/");
  EXPECT_EQ(values.helpFilePath, "/sievix.chm");
}

TEST(StartupValues, NoSpecialFolderGivesSievixAtTheRoot) {
  // An empty special folder still gets "/Sievix/" appended, which puts the data folder at the root
  // of the file system.
  EXPECT_EQ(StartupValuesFor("/opt/sievix", "").dataFolder, "/Sievix/");
}

TEST(SpecialFolder, IsTheUsersConfigurationFolder) {
  {
    // Trailing slashes are dropped from XDG_CONFIG_HOME, so "/tmp/some/config//" yields
    // "/tmp/some/config".
    ScopedEnvironment config("XDG_CONFIG_HOME", "/tmp/some/config//");
    EXPECT_EQ(SpecialFolderPath(kCommonApplicationData), "/tmp/some/config");
    // Any folder id other than kCommonApplicationData, such as 26, gives an empty path.
    EXPECT_EQ(SpecialFolderPath(26), "");
  }
  ScopedEnvironment home("HOME", "/home/ann/");
  // An unset, empty or relative XDG_CONFIG_HOME is each rejected in turn, and the path falls back
  // to HOME plus "/.config", with HOME's trailing slash removed first.
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    ScopedEnvironment config("XDG_CONFIG_HOME", unusable);
    EXPECT_EQ(SpecialFolderPath(kCommonApplicationData), "/home/ann/.config");
  }
}

// A program folder and a configuration folder, both temporary.
class StartupFolders : public ::testing::Test {
 protected:
  // Both folders exist before each test starts; tests that need one of them absent or blocked
  // remove it or put a file in its place.
  StartupFolders() {
    fs::create_directory(programFolder());
    fs::create_directory(configFolder());
  }
  std::string programFolder() const { return root.File("program"); }
  std::string configFolder() const { return root.File("config"); }
  platform::StartupValues Values() {
    // XDG_CONFIG_HOME points at the temporary configuration folder, so SpecialFolderPath and the
    // data folder derived from it land inside the test's own folder.
    ScopedEnvironment config("XDG_CONFIG_HOME", configFolder().c_str());
    return StartupValuesFor(programFolder() + "/sievix", SpecialFolderPath(kCommonApplicationData));
  }

  TempFolder root;
};

TEST_F(StartupFolders, CreatesTheDataFolder) {
  const platform::StartupValues values = Values();
  EXPECT_EQ(values.dataFolder, configFolder() + "/Sievix/");
  CreateDataFolder(values);
  EXPECT_TRUE(fs::is_directory(configFolder() + "/Sievix"));
}

TEST_F(StartupFolders, KeepsAnExistingDataFolderAsItIs) {
  // An existing data folder with a settings file in it must come through CreateDataFolder with the
  // file's content unchanged.
  fs::create_directory(configFolder() + "/Sievix");
  WriteFile(configFolder() + "/Sievix/SIEVIX.INI", "[Sievix]\r\n");
  CreateDataFolder(Values());
  EXPECT_EQ(ReadFile(configFolder() + "/Sievix/SIEVIX.INI"), "[Sievix]\r\n");
}

TEST_F(StartupFolders, CreatesAMissingConfigurationFolderPrivately) {
  // With the configuration folder gone, CreateDataFolder has to make it as well as Sievix inside
  // it, and the folder it makes must give access to the owner only.
  fs::remove(configFolder());
  CreateDataFolder(Values());
  EXPECT_TRUE(fs::is_directory(configFolder() + "/Sievix"));
  EXPECT_EQ(fs::status(configFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(StartupFolders, AFileWhereTheFolderShouldBeMeansNoSettingsAreKept) {
  // A regular file takes the data folder's path, so creating the folder and moving settings must
  // both leave it in place.
  WriteFile(configFolder() + "/Sievix", "not a folder");
  const platform::StartupValues values = Values();
  CreateDataFolder(values);
  MoveOldSettingsFile(values);
  EXPECT_EQ(ReadFile(configFolder() + "/Sievix"), "not a folder");

  // A window of the designed size at 1500, 1500; only its position can change.
  struct Window : platform::PlacedWindow {
    std::string Caption() const override { return "Sievix (Line Sifting Utility)"; }
    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return 7935; }
    int Height() const override { return 5745; }
    void SetLeft(int value) override { left = value; }
    void SetTop(int value) override { top = value; }
    void SetSize(int, int) override {}
    void Hide() override {}
    bool IsShown() const override { return true; }
    int left = 1500, top = 1500;
  } window;
  platform::FakeDesktop desktop;
  // The save has nowhere to go, so the restore finds no record and puts the window at the default
  // left of 500 instead of the saved 1500.
  PersistWindowPlacement(window, SavePlacement, desktop, values.dataFolder);
  PersistWindowPlacement(window, RestorePlacement, desktop, values.dataFolder);
  EXPECT_EQ(window.left, 500);
  EXPECT_EQ(ReadFile(configFolder() + "/Sievix"), "not a folder");
}

// Each folder's files, as names mapped to contents, before the move and as expected after it.
struct MoveCase {
  const char* what;
  std::map<std::string, std::string> programFiles;
  std::map<std::string, std::string> dataFiles;
  std::map<std::string, std::string> programAfter;
  std::map<std::string, std::string> dataAfter;
};

void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << c.what;
}

// Only regular files are collected, keyed by file name, so subfolders never appear in the
// comparison.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[entry.path().filename()] = ReadFile(entry.path());
  }
  return files;
}

class MoveTest : public StartupFolders, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, MovesTheOldSettingsFileOnlyWhenTheDataFolderHasNone) {
  const MoveCase& c = GetParam();
  const platform::StartupValues values = Values();
  // The data folder has to exist before its files are written, so CreateDataFolder runs first.
  CreateDataFolder(values);
  for (const auto& [name, content] : c.programFiles)
    WriteFile(programFolder() + "/" + name, content);
  for (const auto& [name, content] : c.dataFiles)
    WriteFile(values.dataFolder + name, content);
  MoveOldSettingsFile(values);
  EXPECT_EQ(FilesIn(programFolder()), c.programAfter);
  EXPECT_EQ(FilesIn(values.dataFolder), c.dataAfter);
}

// A moved file lands as SIEVIX.INI whatever its old case and leaves the program folder; nothing
// moves when the data folder already holds a visible .ini of any name, when the program folder's
// only .ini has another name, or when it is hidden, while hidden .ini files in the data folder do
// not hold the move back.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveTest,
    ::testing::Values(
        MoveCase{"moved with its content",
                 {{"sievix.ini", "old"}, {"sievix", "program"}},
                 {},
                 {{"sievix", "program"}},
                 {{"SIEVIX.INI", "old"}}},
        MoveCase{
            "found whatever its case", {{"Sievix.Ini", "old"}}, {}, {}, {{"SIEVIX.INI", "old"}}},
        MoveCase{"not when the data folder holds any ini",
                 {{"sievix.ini", "old"}},
                 {{"other.INI", "x"}},
                 {{"sievix.ini", "old"}},
                 {{"other.INI", "x"}}},
        MoveCase{"another ini only satisfies the test",
                 {{"other.ini", "x"}},
                 {},
                 {{"other.ini", "x"}},
                 {}},
        MoveCase{"hidden ini files in the data folder do not count",
                 {{"sievix.ini", "old"}},
                 {{".x.ini", "h"}},
                 {},
                 {{".x.ini", "h"}, {"SIEVIX.INI", "old"}}},
        MoveCase{"hidden ini files in the program folder do not count",
                 {{".sievix.ini", "h"}},
                 {},
                 {{".sievix.ini", "h"}},
                 {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(StartupFolders, OldSettingsStayWhenTheCopyFails) {
  // The file in the data folder's place makes the copy fail, and the program folder's settings
  // file must not be removed in that case.
  WriteFile(configFolder() + "/Sievix", "not a folder");
  WriteFile(programFolder() + "/sievix.ini", "old");
  const platform::StartupValues values = Values();
  CreateDataFolder(values);
  MoveOldSettingsFile(values);
  EXPECT_EQ(ReadFile(programFolder() + "/sievix.ini"), "old");
}

struct CommandLineCase {
  std::vector<std::string> arguments;
  std::string path;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << "path " << c.path;
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, TakesThePathAsTheCommandLineGivesIt) {
  // Each case gives the arguments as the program receives them and the single path expected from
  // them.
  EXPECT_EQ(CommandLinePath(GetParam().arguments), GetParam().path);
}

// Arguments are joined with single spaces, so {"/a", "", "b"} gives "/a  b"; spaces at both ends
// are then trimmed while a tab stays, and one quote is removed from each end, so two quoted paths
// become one string with quotes inside, and a lone quote or an empty pair gives an empty path.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{{}, ""}, CommandLineCase{{"/data/report.txt"}, "/data/report.txt"},
        // Spaces and quotes around a path with a space: only the inner space stays.
        CommandLineCase{{"  \"/my files/report.txt\"  "}, "/my files/report.txt"},
        CommandLineCase{{" ", "\"/my", "files/report.txt\"", " "}, "/my files/report.txt"},
        CommandLineCase{{"\"/my files/report.txt"}, "/my files/report.txt"},
        CommandLineCase{{"/my files/report.txt\""}, "/my files/report.txt"},
        CommandLineCase{{"\"/a.txt\"", "\"/b.txt\""}, "/a.txt\" \"/b.txt"},
        CommandLineCase{{"\""}, ""}, CommandLineCase{{"\"\""}, ""}, CommandLineCase{{"", ""}, ""},
        CommandLineCase{{"/a", "", "b"}, "/a  b"}, CommandLineCase{{"\t/a.txt"}, "\t/a.txt"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The window as start-up drives it, recording what is done to it.
struct RecordingWindow : StartedWindow {
  // The log is held by reference, so it outlives every window the factory makes and the fixture
  // can read it afterwards.
  explicit RecordingWindow(std::vector<std::string>& log) : log(log) {}
  void Show() override { log.push_back("show"); }
  void SetInputFile(const std::string& path) override { log.push_back("input " + path); }
  void ApplySuggestedOutputName(const std::string& path) override {
    log.push_back("suggest " + path);
  }
  void BringForward() override { log.push_back("forward"); }
  std::vector<std::string>& log;
};

class InstanceTest : public ::testing::Test {
 protected:
  // The factory makes a RecordingWindow on the fixture's log and the reminder callback appends
  // "reminder", so the log shows where the reminder falls among the window's steps.
  StartedProgram Start(const std::string& commandLinePath) {
    return RunStartUp(
        desktop, commandLinePath, [this] { return std::make_unique<RecordingWindow>(log); },
        [this] { log.push_back("reminder"); });
  }
  platform::FakeDesktop desktop;
  std::vector<std::string> log;
};

TEST_F(InstanceTest, APathSkipsTheQuestion) {
  // Another instance is running, yet a path on the command line means no question is asked.
  desktop.anotherInstanceRunning = true;
  const StartedProgram started = Start("/data/report.txt");
  EXPECT_EQ(started.outcome, StartOutcome::Running);
  EXPECT_TRUE(desktop.messages.empty());
  // The path is first set as the input and then used to suggest the output name, both after show
  // and before the reminder.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "input /data/report.txt",
                                           "suggest /data/report.txt", "reminder"}));
  // The pointer is set exactly once, to the default one.
  EXPECT_EQ(desktop.pointers, std::vector<platform::Pointer>{platform::Pointer::Default});
  // A running program installs the handler through which later starts bring it forward.
  ASSERT_TRUE(desktop.comeForwardHandler);
}

TEST_F(InstanceTest, NoAsksTheRunningInstanceForwardAndEndsAtOnce) {
  desktop.anotherInstanceRunning = true;
  desktop.messageAnswers.push_back(platform::MessageAnswer::No);
  const StartedProgram started = Start("");
  // The window is already shown when the question is asked, so the log holds only "show";
  // answering No sends one come-forward request, ends the program at once, installs no handler and
  // skips the reminder.
  EXPECT_EQ(started.outcome, StartOutcome::EndedAtOnce);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text,
            "Sievix is already running, launch another instance of it now?");
  EXPECT_EQ(desktop.messages[0].title, "ALREADY RUNNING");
  EXPECT_EQ(desktop.messages[0].icon, platform::MessageIcon::Question);
  EXPECT_EQ(desktop.messages[0].buttons, platform::MessageButtons::YesNo);
  EXPECT_EQ(desktop.comeForwardRequestsSent, 1);
  EXPECT_EQ(desktop.endedAtOnce, 1);
  EXPECT_FALSE(desktop.comeForwardHandler);
  EXPECT_EQ(log, std::vector<std::string>{"show"});  // no reminder
}

TEST_F(InstanceTest, YesGoesOnAsAnOrdinaryInstance) {
  desktop.anotherInstanceRunning = true;
  desktop.messageAnswers.push_back(platform::MessageAnswer::Yes);
  const StartedProgram started = Start("");
  EXPECT_EQ(started.outcome, StartOutcome::Running);
  EXPECT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.comeForwardRequestsSent, 0);
  EXPECT_EQ(desktop.endedAtOnce, 0);
  ASSERT_TRUE(desktop.comeForwardHandler);
  desktop.comeForwardHandler();  // a later start asks this one forward
  // The forward request from the handler arrives after start-up has finished, so it follows the
  // reminder.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "reminder", "forward"}));
}

TEST_F(InstanceTest, AFirstInstanceIsNotAsked) {
  // With no other instance running, RunStartUp asks nothing and goes straight to show and the
  // reminder.
  const StartedProgram started = Start("");
  EXPECT_EQ(started.outcome, StartOutcome::Running);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_EQ(log, (std::vector<std::string>{"show", "reminder"}));
}

}  // namespace
}  // namespace sievix::startup
