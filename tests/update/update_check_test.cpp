/*
 * Tests the update check and the updater's command line against a FakeDesktop that records the
 * messages shown, the programs started, the web addresses opened and each request to end at once.
 * The UpdateCheck fixture builds a program folder, with a blank in its name, inside a fresh
 * temporary folder and puts an executable script there under the updater's name. Each case changes
 * that layout, calls CheckForUpdates and reads the fake's records. Three outcomes are checked: the
 * administrator message when the program folder cannot be written; the updater started, followed
 * by an end at once; or, when there is no updater, it is refused, or the package marker is
 * present, the history page opened and the version-check question asked, whose answer decides
 * whether the program ends.
 */
#include "update/update_check.h"

#include "fake_desktop.h"
#include "test_support.h"
#include "update/update_settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace sievix::update {
namespace {

namespace fs = std::filesystem;
using platform::FakeDesktop;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// Compared whole with the shown text, including the two trailing blanks, so every character must
// match what the check shows.
const std::string kAdministratorText =
    "ERROR: Although some updates may exist, you must be logged in as an 'Administrator' of this "
    "system to make any updates.  Please log in as a system 'Administrator' and try again.  ";

// The version in the first line comes from values_ as MakeProgramFolder sets it; "\r\r" separates
// the paragraphs, and the wording is compared exactly as it stands.
const std::string kVersionCheckText =
    "You current have Sievix version 2.2.2\r\r"
    "Your web browser should be pointing to information showing the most recent updates.  If "
    "there is a later version of the program with updates or new features that you would like, "
    "you are encouraged to download and install that version before continuing.\r\r"
    "Select 'Yes' if you are satisfied with the version you have and wish to continue now.  "
    "Select 'No' if you do not have the latest version and wish to download and install the "
    "latest version before your continue.";

// Splits only on the three-character separator " | ". For example, "a | b | c" finds a bar at 1
// and yields "a", moves start to 4, finds a bar at 5 and yields "b", then pushes the rest, "c". A
// line with no separator gives one field, and an empty line gives one empty field.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3)
    fields.push_back(line.substr(start, bar - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The single address the cases expect to be opened whenever the updater is not started.
std::string HistoryAddress() {
  return std::string(kWebSiteAddress) + "/svx/history.htm";
}

// A real program folder (with a blank in its name) holding an updater, in a fresh temporary
// folder; only root and the user running the test can change either.
class UpdateCheck : public ::testing::Test {
 protected:
  // root_ is built before SetUp runs, so each test gets its own fresh program folder inside it.
  void SetUp() override { MakeProgramFolder(); }

  // The permissions are set explicitly so the umask cannot leave group or other write bits, which
  // the check refuses. appFolder ends in "/" because Updater() and TestFile() append file names to
  // it directly.
  void MakeProgramFolder() {
    fs::create_directory(Folder());
    fs::permissions(Folder(), fs::perms(0755));
    values_ = {"Sievix", "2.2.2", Folder() + "/", "", ""};
    testing::WriteFile(Updater(), "#!/bin/sh\n");
    fs::permissions(Updater(), fs::perms(0755));
  }

  // Back to the layout of SetUp, whatever a case changed: the folder above private and ours,
  // the program folder made afresh.
  void RestoreTrustedLayout() {
    // Some cases open the folder above to all or give it away. Its mode and owner are restored
    // before remove_all so the program folder can be removed and made again. Giving the owner back
    // only matters as root, and only the root cases give files away.
    fs::permissions(root_.Path(), fs::perms(0700));
    EXPECT_EQ(::chown(root_.Path().c_str(), ::geteuid(), ::getegid()), 0);
    fs::remove_all(Folder());
    MakeProgramFolder();
  }

  // A path with a blank in it, so splitting on spaces would break the updater's path.
  std::string Folder() const { return root_.File("program folder"); }
  // Follows values_.appFolder, so it tracks a case that points the folder elsewhere, such as
  // /proc/self/ or a link.
  std::string Updater() const { return values_.appFolder + "d-ereder.exe"; }
  std::string TestFile() const { return values_.appFolder + "su-test.tmp"; }

  testing::TempFolder root_;
  platform::StartupValues values_;
  FakeDesktop desktop_;
};

// Fields come in this order: caller token, update information address, version, program name.
TEST(UpdaterCommandLine, FourFieldsForTheInstalledVersion) {
  const platform::StartupValues values{"Sievix", "2.2.2", "/opt/sievix/", "", ""};
  const std::vector<std::string> fields = SplitFields(UpdaterCommandLine(values));

  ASSERT_EQ(fields.size(), 4u) << UpdaterCommandLine(values);
  EXPECT_EQ(fields[0], kCallerToken);
  EXPECT_EQ(fields[0].size(), 12u);
  // The token must be exactly twelve digits, with nothing else in it.
  EXPECT_EQ(fields[0].find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(fields[1], std::string(kWebSiteAddress) + "/svx/update/v2.rtf");
  EXPECT_EQ(fields[2], "2.2.2");
  EXPECT_EQ(fields[3], "Sievix");
}

// The version up to its first dot names the file: "10.0.1" gives v10, and "3", which has no dot,
// is used whole.
TEST(UpdaterCommandLine, UpdateInformationAddressNamesTheMajorVersionOnly) {
  const std::pair<const char*, const char*> cases[] = {{"2.2.2", "/svx/update/v2.rtf"},
                                                       {"10.0.1", "/svx/update/v10.rtf"},
                                                       {"3", "/svx/update/v3.rtf"}};
  for (const auto& [version, ending] : cases)
    EXPECT_EQ(UpdateInformationAddress(version), kWebSiteAddress + std::string(ending)) << version;
}

// The probe first shows that no file can be created there, closing any descriptor it did get; only
// then does the administrator message prove that the write test was made.
TEST_F(UpdateCheck, UnwritableProgramFolderStopsWithTheAdministratorMessageOnly) {
  values_.appFolder = "/proc/self/";
  // Not even root may create a file there; otherwise this test would prove nothing.
  const int probe = ::open(TestFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (probe >= 0)
    ::close(probe);
  ASSERT_LT(probe, 0) << "a file could be created in " << values_.appFolder;

  CheckForUpdates(desktop_, values_);

  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].title, "Administrator Privileges Error");
  EXPECT_EQ(desktop_.messages[0].text, kAdministratorText);
  EXPECT_EQ(desktop_.messages[0].icon, MessageIcon::Critical);
  EXPECT_EQ(desktop_.messages[0].buttons, MessageButtons::Ok);
  EXPECT_TRUE(desktop_.startedPrograms.empty());
  EXPECT_TRUE(desktop_.openedWebAddresses.empty());
  EXPECT_EQ(desktop_.endedAtOnce, 0);
  EXPECT_FALSE(fs::exists(TestFile()));
}

TEST_F(UpdateCheck, UpdaterGetsTheCommandLineAsItsOneArgumentThenTheProgramEnds) {
  std::size_t startedWhenEnded = 0;
  // Counts the started programs at the moment the end is requested; a count of 1 shows the updater
  // started before the program ended.
  desktop_.onEndAtOnce = [&] { startedWhenEnded = desktop_.startedPrograms.size(); };

  CheckForUpdates(desktop_, values_);

  ASSERT_EQ(desktop_.startedPrograms.size(), 1u);
  const auto& started = desktop_.startedPrograms[0];
  EXPECT_EQ(started.program, values_.appFolder + "d-ereder.exe");
  // The whole command line is passed as a single argument, not split at its blanks.
  EXPECT_EQ(started.arguments, std::vector<std::string>{UpdaterCommandLine(values_)});
  EXPECT_EQ(started.workingFolder, values_.appFolder);
  EXPECT_EQ(desktop_.endedAtOnce, 1);
  EXPECT_EQ(startedWhenEnded, 1u);
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_TRUE(desktop_.openedWebAddresses.empty());
  EXPECT_FALSE(fs::exists(TestFile()));
}

// Whatever stands under the test file's name is removed, never opened: a link or a second name
// planted there must not make the check write to, create or empty a file elsewhere.
TEST_F(UpdateCheck, WhatStandsUnderTheTestFileNameIsRemovedNeverWrittenThrough) {
  // The file the planted names point at; it must still read "precious" after the check.
  const std::string victim = root_.File("victim");
  const std::string notThere = root_.File("created through a link");
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a test file left by an earlier run",
       [&] { testing::WriteFile(TestFile(), "left over from an earlier run\n"); }},
      {"a second name of another file", [&] { fs::create_hard_link(victim, TestFile()); }},
      {"a symbolic link to another file", [&] { fs::create_symlink(victim, TestFile()); }},
      {"a symbolic link to nothing yet", [&] { fs::create_symlink(notThere, TestFile()); }},
  };
  // Each case writes the victim afresh before planting, because the hard link needs an existing
  // file. It also uses a new FakeDesktop so records from earlier cases do not carry over. The
  // check removes the test file each time, which leaves the name free for the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFile(victim, "precious\n");
    c.plant();
    FakeDesktop desktop;

    CheckForUpdates(desktop, values_);

    EXPECT_EQ(testing::ReadFile(victim), "precious\n");
    EXPECT_FALSE(testing::Exists(notThere));
    EXPECT_FALSE(testing::Exists(TestFile()));
    EXPECT_EQ(desktop.startedPrograms.size(), 1u);
    EXPECT_TRUE(desktop.messages.empty());
  }
}

// The updater runs as the person using the program: one that another user could have put in
// place, or could change, is treated like a missing one, and the history page opens instead.
TEST_F(UpdateCheck, AnUpdaterOthersCouldHavePlacedIsNotStarted) {
  // Cases that give files to the nobody user need root; without it they are skipped.
  const bool root = ::geteuid() == 0;
  const std::string above = root_.Path();
  const std::string victim = root_.File("victim");
  struct Case {
    const char* what;
    std::function<void()> make;
    bool needsRoot;
  };
  const Case cases[] = {
      {"program folder writable by all, with a link planted under the test file's name",
       [&] {
         // Mode 01777 makes the folder writable by all with the sticky bit. As root, the planted
         // link is also given to nobody.
         fs::permissions(Folder(), fs::perms(01777));
         fs::create_symlink(victim, TestFile());
         if (root)
           ::lchown(TestFile().c_str(), testing::kNobody, testing::kNobody);
       },
       false},
      {"program folder writable by its group", [&] { fs::permissions(Folder(), fs::perms(0775)); },
       false},
      {"program folder writable by others", [&] { fs::permissions(Folder(), fs::perms(0757)); },
       false},
      {"updater writable by its group", [&] { fs::permissions(Updater(), fs::perms(0775)); },
       false},
      {"updater writable by all", [&] { fs::permissions(Updater(), fs::perms(0777)); }, false},
      {"updater is a link to a program elsewhere",
       [&] {
         // Moves the real updater out of the program folder into the folder above and leaves a
         // link under its name.
         const std::string elsewhere = root_.File("d-ereder.exe");
         fs::rename(Updater(), elsewhere);
         fs::create_symlink(elsewhere, Updater());
       },
       false},
      {"updater is a folder",
       [&] {
         fs::remove(Updater());
         fs::create_directory(Updater());
       },
       false},
      {"folder above writable by all, without the sticky bit",
       [&] { fs::permissions(above, fs::perms(0777)); }, false},
      {"updater belongs to another user",
       [&] { ASSERT_EQ(::chown(Updater().c_str(), testing::kNobody, testing::kNobody), 0); }, true},
      {"program folder belongs to another user",
       [&] { ASSERT_EQ(::chown(Folder().c_str(), testing::kNobody, testing::kNobody), 0); }, true},
      {"folder above belongs to another user",
       [&] { ASSERT_EQ(::chown(above.c_str(), testing::kNobody, testing::kNobody), 0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Prints a skip line in gtest's own format and goes on with the next case.
    if (c.needsRoot && !root) {
      std::cout << "[  SKIPPED ] " << c.what << ": needs root to give files away\n";
      continue;
    }
    // The trusted layout, then one thing spoilt.
    RestoreTrustedLayout();
    testing::WriteFile(victim, "precious\n");
    c.make();
    FakeDesktop desktop;
    // Answering Yes keeps the program running, so endedAtOnce stays 0 and only the refusal is
    // under test.
    desktop.messageAnswers = {MessageAnswer::Yes};

    CheckForUpdates(desktop, values_);

    EXPECT_TRUE(desktop.startedPrograms.empty());
    EXPECT_EQ(desktop.openedWebAddresses, std::vector<std::string>{HistoryAddress()});
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].title, "Version Check");
    EXPECT_EQ(desktop.endedAtOnce, 0);
    EXPECT_EQ(testing::ReadFile(victim), "precious\n");
  }
  // Leaves the temporary folder with our own owner and private modes so it can be removed.
  RestoreTrustedLayout();
}

// What only root and we control is started, by its real path, also where a shared folder with
// the sticky bit (as /tmp) lies above or the program folder is reached through a link.
TEST_F(UpdateCheck, AnUpdaterOnlyRootAndWeControlIsStarted) {
  const std::string link = root_.File("link to the program folder");
  fs::create_symlink(Folder(), link);
  // canonical resolves links, so in every case, including the one reached through a link, the
  // expected program is the folder's real path.
  const std::string realUpdater = (fs::canonical(Folder()) / "d-ereder.exe").string();
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"private folder, updater only we may run",
       [&] {
         // Nothing here can be written by others; the updater can only be read and run by us.
         fs::permissions(Folder(), fs::perms(0700));
         fs::permissions(Updater(), fs::perms(0500));
       }},
      {"folder above shared with the sticky bit",
       [&] { fs::permissions(root_.Path(), fs::perms(01777)); }},
      {"program folder reached through a link", [&] { values_.appFolder = link + "/"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreTrustedLayout();
    c.make();
    FakeDesktop desktop;

    CheckForUpdates(desktop, values_);

    ASSERT_EQ(desktop.startedPrograms.size(), 1u);
    EXPECT_EQ(desktop.startedPrograms[0].program, realUpdater);
    EXPECT_EQ(desktop.endedAtOnce, 1);
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_FALSE(testing::Exists(TestFile()));
  }
  RestoreTrustedLayout();
}

TEST_F(UpdateCheck, WithoutUpdaterTheHistoryPageOpensAndTheAnswerDecidesWhetherToEnd) {
  // The answer is paired with the expected count of ends: No ends the program once, Yes does not.
  const std::pair<MessageAnswer, int> cases[] = {{MessageAnswer::No, 1}, {MessageAnswer::Yes, 0}};
  for (const auto& [answer, ends] : cases) {
    FakeDesktop desktop;
    // The start fails, yet the attempt is still recorded, which is why startedPrograms holds one
    // entry.
    desktop.programsStart = false;
    desktop.messageAnswers = {answer};

    CheckForUpdates(desktop, values_);

    // Set after the call, so it labels only the expectations that follow.
    SCOPED_TRACE(answer == MessageAnswer::No ? "No" : "Yes");
    EXPECT_EQ(desktop.startedPrograms.size(), 1u);
    EXPECT_EQ(desktop.openedWebAddresses, std::vector<std::string>{HistoryAddress()});
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].title, "Version Check");
    EXPECT_EQ(desktop.messages[0].text, kVersionCheckText);
    EXPECT_EQ(desktop.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(desktop.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(desktop.endedAtOnce, ends);
    EXPECT_FALSE(fs::exists(TestFile()));
  }
}

// Without an updater or a browser, only the browser error is shown: no version question, and the
// program does not end.
TEST_F(UpdateCheck, WithoutUpdaterOrBrowserOnlyTheBrowserErrorIsShown) {
  desktop_.programsStart = false;
  desktop_.webAddressesAccepted = false;

  CheckForUpdates(desktop_, values_);

  const std::string history = HistoryAddress();
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].title, "Error Launching Browser");
  const std::string& text = desktop_.messages[0].text;
  // Only the ending is fixed, so the text must end by naming the history address.
  EXPECT_TRUE(text.ends_with("and then go to " + history)) << text;
  EXPECT_EQ(desktop_.endedAtOnce, 0);
}

// Installed by the package, whose manager brings the updates: the write test and the updater
// are skipped, here in a folder where the write test would fail (something that cannot be
// removed stands under the test file's name) and with an updater that would be started; the
// version-history page and its question follow as without an updater.
TEST_F(UpdateCheck, APackagedInstallGoesStraightToTheVersionHistory) {
  // The marker file makes the check skip both the write test and the updater.
  testing::WriteFile(values_.appFolder + kInstalledByPackageMarker, "installed by the package\n");
  // A non-empty folder under the test file's name cannot be removed, so any write test would fail
  // here; the kept folder's survival, checked after the loop, shows that none ran.
  fs::create_directories(TestFile() + "/kept");
  struct Case {
    const char* what;
    bool browserStarts;
    MessageAnswer answer;
    // Titles of every message shown, in order; exactly one is expected in each case.
    std::vector<std::string> titles;
    int ends;
  };
  const Case cases[] = {
      {"Yes: the program goes on", true, MessageAnswer::Yes, {"Version Check"}, 0},
      {"No: the program ends at once", true, MessageAnswer::No, {"Version Check"}, 1},
      {"no browser", false, MessageAnswer::Yes, {"Error Launching Browser"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDesktop desktop;
    desktop.webAddressesAccepted = c.browserStarts;
    desktop.messageAnswers = {c.answer};

    CheckForUpdates(desktop, values_);

    EXPECT_TRUE(desktop.startedPrograms.empty());
    EXPECT_EQ(desktop.openedWebAddresses, std::vector<std::string>{HistoryAddress()});
    std::vector<std::string> titles;
    for (const auto& message : desktop.messages)
      titles.push_back(message.title);
    EXPECT_EQ(titles, c.titles);
    if (c.browserStarts) {
      ASSERT_EQ(desktop.messages.size(), 1u);
      EXPECT_EQ(desktop.messages[0].text, kVersionCheckText);
    }
    EXPECT_EQ(desktop.endedAtOnce, c.ends);
  }
  EXPECT_TRUE(fs::is_directory(TestFile() + "/kept")) << "no write test ran";

  // Without the package's file the same folder gets the whole check: the write test fails.
  fs::remove(values_.appFolder + kInstalledByPackageMarker);
  // Uses the fixture's desktop, still untouched by the loop, so the single message recorded is the
  // administrator error.
  CheckForUpdates(desktop_, values_);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].title, "Administrator Privileges Error");
  EXPECT_TRUE(desktop_.openedWebAddresses.empty());
}

}  // namespace
}  // namespace sievix::update
