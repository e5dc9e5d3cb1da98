#include "update/update_check.h"

#include "platform/fake_desktop.h"
#include "test_support.h"
#include "update/update_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace sievix::update {
namespace {

namespace fs = std::filesystem;
using platform::FakeDesktop;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

const std::string kAdministratorText =
    "ERROR: Although some updates may exist, you must be logged in as an 'Administrator' of this "
    "system to make any updates.  Please log in as a system 'Administrator' and try again.  ";

const std::string kVersionCheckText =
    "You current have Sievix version 2.2.2\r\r"
    "Your web browser should be pointing to information showing the most recent updates.  If "
    "there is a later version of the program with updates or new features that you would like, "
    "you are encouraged to download and install that version before continuing.\r\r"
    "Select 'Yes' if you are satisfied with the version you have and wish to continue now.  "
    "Select 'No' if you do not have the latest version and wish to download and install the "
    "latest version before your continue.";

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3)
    fields.push_back(line.substr(start, bar - start));
  fields.push_back(line.substr(start));
  return fields;
}

// A real, writable program folder (with a blank in its name) in a fresh temporary folder.
class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root_.File("program folder"));
    values_ = {"Sievix", "2.2.2", root_.File("program folder") + "/", "", ""};
  }

  std::string TestFile() const { return values_.appFolder + "su-test.tmp"; }

  testing::TempFolder root_;
  platform::StartupValues values_;
  FakeDesktop desktop_;
};

TEST(UpdaterCommandLine, FourFieldsForTheInstalledVersion) {
  const platform::StartupValues values{"Sievix", "2.2.2", "/opt/sievix/", "", ""};
  const std::vector<std::string> fields = SplitFields(UpdaterCommandLine(values));

  ASSERT_EQ(fields.size(), 4u) << UpdaterCommandLine(values);
  EXPECT_EQ(fields[0], kCallerToken);
  EXPECT_EQ(fields[0].size(), 12u);
  EXPECT_EQ(fields[0].find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(fields[1], std::string(kWebSiteAddress) + "/svx/update/v2.rtf");
  EXPECT_EQ(fields[2], "2.2.2");
  EXPECT_EQ(fields[3], "Sievix");
}

TEST(UpdaterCommandLine, UpdateInformationAddressNamesTheMajorVersionOnly) {
  const std::pair<const char*, const char*> cases[] = {{"2.2.2", "/svx/update/v2.rtf"},
                                                       {"10.0.1", "/svx/update/v10.rtf"},
                                                       {"3", "/svx/update/v3.rtf"}};
  for (const auto& [version, ending] : cases)
    EXPECT_EQ(UpdateInformationAddress(version), kWebSiteAddress + std::string(ending)) << version;
}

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
  desktop_.onEndAtOnce = [&] { startedWhenEnded = desktop_.startedPrograms.size(); };

  CheckForUpdates(desktop_, values_);

  ASSERT_EQ(desktop_.startedPrograms.size(), 1u);
  const auto& started = desktop_.startedPrograms[0];
  EXPECT_EQ(started.program, values_.appFolder + "d-ereder.exe");
  EXPECT_EQ(started.arguments, std::vector<std::string>{UpdaterCommandLine(values_)});
  EXPECT_EQ(started.workingFolder, values_.appFolder);
  EXPECT_EQ(desktop_.endedAtOnce, 1);
  EXPECT_EQ(startedWhenEnded, 1u);
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_TRUE(desktop_.openedWebAddresses.empty());
  EXPECT_FALSE(fs::exists(TestFile()));
}

// A test file left by an earlier run is written over, not appended to or kept, then deleted.
// A second name for the same file shows what was written after the first name has gone.
TEST_F(UpdateCheck, LeftoverTestFileIsReplacedThenDeleted) {
  const std::string secondName = root_.File("leftover");
  testing::WriteFile(secondName, "left over from an earlier run\nsecond line\n");
  fs::create_hard_link(secondName, TestFile());

  CheckForUpdates(desktop_, values_);

  EXPECT_FALSE(fs::exists(TestFile()));
  const std::string written = testing::ReadFile(secondName);
  EXPECT_EQ(written.find("left over"), std::string::npos) << written;
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
  EXPECT_GT(written.size(), 1u);
  EXPECT_EQ(desktop_.startedPrograms.size(), 1u);
  EXPECT_TRUE(desktop_.messages.empty());
}

TEST_F(UpdateCheck, WithoutUpdaterTheHistoryPageOpensAndTheAnswerDecidesWhetherToEnd) {
  const std::pair<MessageAnswer, int> cases[] = {{MessageAnswer::No, 1}, {MessageAnswer::Yes, 0}};
  for (const auto& [answer, ends] : cases) {
    FakeDesktop desktop;
    desktop.programsStart = false;
    desktop.messageAnswers = {answer};

    CheckForUpdates(desktop, values_);

    SCOPED_TRACE(answer == MessageAnswer::No ? "No" : "Yes");
    EXPECT_EQ(desktop.startedPrograms.size(), 1u);
    EXPECT_EQ(desktop.openedWebAddresses,
              std::vector<std::string>{std::string(kWebSiteAddress) + "/svx/history.htm"});
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].title, "Version Check");
    EXPECT_EQ(desktop.messages[0].text, kVersionCheckText);
    EXPECT_EQ(desktop.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(desktop.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(desktop.endedAtOnce, ends);
    EXPECT_FALSE(fs::exists(TestFile()));
  }
}

TEST_F(UpdateCheck, WithoutUpdaterOrBrowserOnlyTheBrowserErrorIsShown) {
  desktop_.programsStart = false;
  desktop_.webAddressesAccepted = false;

  CheckForUpdates(desktop_, values_);

  const std::string history = std::string(kWebSiteAddress) + "/svx/history.htm";
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].title, "Error Launching Browser");
  const std::string& text = desktop_.messages[0].text;
  EXPECT_TRUE(text.ends_with("and then go to " + history)) << text;
  EXPECT_EQ(desktop_.endedAtOnce, 0);
}

}  // namespace
}  // namespace sievix::update
