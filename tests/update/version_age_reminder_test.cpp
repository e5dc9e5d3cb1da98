/*
 * Tests VersionAgeReminder, which compares the program file's date with today and, once the two
 * lie 31 or more days apart in either direction, asks through the desktop whether to check for a
 * newer version. Each test runs against a FakeDesktop, which records every message and gives
 * scripted answers, and uses fresh program and data folders. The reminder writes a first-start
 * record into the data folder before it asks. Once that record exists, later starts of the same
 * major version stay silent. A Yes answer runs the update check, whose own messages follow the
 * question.
 */
#include "update/version_age_reminder.h"

#include "fake_desktop.h"
#include "platform/posix/files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace sievix::update {
namespace {

namespace fs = std::filesystem;
using platform::FakeDesktop;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// A fixed locale, so dates read month/day/year and counts take a comma for thousands, as in
// 3/1/2009 and 1,294.
const QLocale kEnglishUs(QLocale::English, QLocale::UnitedStates);

// A writable program folder and a data folder in a fresh temporary folder.
class VersionAgeReminderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root_.File("program"));
    fs::create_directory(root_.File("data"));
    // The trailing slashes matter, because the record path is built by plain concatenation onto
    // dataFolder.
    values_ = {"Sievix", "2.2.2", root_.File("program") + "/", "", root_.File("data") + "/"};
  }

  testing::TempFolder root_;
  platform::StartupValues values_;
};

struct AgeCase {
  const char* name;
  QDate programFile;
  QDate today;
  const char* expectedText;  // nullptr: nothing shown
};

// Ages of 30 and 31 days in each direction pin the threshold. Ahead means the program file is
// dated after today, yet the text still gives a positive age. For example, 5/2/2009 against
// 4/1/2009 is 31 days. The long case runs from 3/1/2009 to 9/15/2012: 1096 days to 3/1/2012, plus
// 198 more, makes 1,294.
TEST_F(VersionAgeReminderTest, ShownFromAnAgeOf31DaysEitherWay) {
  const AgeCase cases[] = {
      {"30 days old", {2009, 3, 1}, {2009, 3, 31}, nullptr},
      {"31 days old",
       {2009, 3, 1},
       {2009, 4, 1},
       "NOTE: Sievix version 2.2.2 was compiled on 3/1/2009 and, therefore, is 31 days old.\r\r"
       "Would you like to check for a more recent version now?"},
      {"30 days ahead", {2009, 5, 1}, {2009, 4, 1}, nullptr},
      {"31 days ahead",
       {2009, 5, 2},
       {2009, 4, 1},
       "NOTE: Sievix version 2.2.2 was compiled on 5/2/2009 and, therefore, is 31 days old.\r\r"
       "Would you like to check for a more recent version now?"},
      {"1,294 days old",
       {2009, 3, 1},
       {2012, 9, 15},
       "NOTE: Sievix version 2.2.2 was compiled on 3/1/2009 and, therefore, is 1,294 days old.\r\r"
       "Would you like to check for a more recent version now?"},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must be a first start. Otherwise the record left by an earlier case would silence
    // the cases after it.
    fs::remove(FirstStartRecordPath(values_));
    FakeDesktop desktop;
    // Answering No keeps the update check from running, so no program is started.
    desktop.messageAnswers = {MessageAnswer::No};

    VersionAgeReminder(desktop, values_, c.today, kEnglishUs, c.programFile);

    if (!c.expectedText) {
      EXPECT_TRUE(desktop.messages.empty());
      continue;
    }
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, c.expectedText);
    EXPECT_EQ(desktop.messages[0].title, "Version Check");
    EXPECT_EQ(desktop.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(desktop.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_TRUE(desktop.startedPrograms.empty());  // No: no update check
  }
}

// The German locale gives the date as dd.MM.yyyy and uses a dot for thousands, so 1,294 becomes
// 1.294.
TEST_F(VersionAgeReminderTest, DateAndAgeFollowTheLocale) {
  FakeDesktop desktop;
  desktop.messageAnswers = {MessageAnswer::No};
  VersionAgeReminder(desktop, values_, QDate(2012, 9, 15),
                     QLocale(QLocale::German, QLocale::Germany), QDate(2009, 3, 1));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(
      desktop.messages[0].text.find(" was compiled on 01.03.2009 and, therefore, is 1.294 days "),
      std::string::npos)
      << desktop.messages[0].text;
}

TEST_F(VersionAgeReminderTest, RecordIsStoredBeforeTheQuestionAndStopsLaterStarts) {
  const std::string record = FirstStartRecordPath(values_);
  EXPECT_EQ(record, values_.dataFolder + "first-start-v2");

  FakeDesktop first;
  first.messageAnswers = {MessageAnswer::No};
  bool recordedWhenAsked = false;
  // The hook runs while the question is shown, so it captures whether the record was already on
  // disk at that moment.
  first.onShowMessage = [&](const platform::ShownMessage&) {
    recordedWhenAsked = platform::OrdinaryFileExists(record);
  };
  VersionAgeReminder(first, values_, QDate(2009, 4, 1), kEnglishUs, QDate(2009, 3, 1));
  ASSERT_EQ(first.messages.size(), 1u);
  EXPECT_TRUE(recordedWhenAsked);
  // The settings-file move at start-up looks for "*.ini" in the data folder: leave none there.
  EXPECT_FALSE(platform::FolderHoldsFileEndingIn(values_.dataFolder, ".ini"));

  FakeDesktop second;
  // A year later the program file is 396 days old, so the silence can only come from the record.
  VersionAgeReminder(second, values_, QDate(2010, 4, 1), kEnglishUs, QDate(2009, 3, 1));
  EXPECT_TRUE(second.messages.empty());
}

// The first start, at 30 days, shows nothing but still writes the record. The second start, at 400
// days, therefore stays silent too.
TEST_F(VersionAgeReminderTest, YoungFirstStartMeansNoReminderLaterEither) {
  FakeDesktop desktop;
  VersionAgeReminder(desktop, values_, QDate(2009, 3, 31), kEnglishUs, QDate(2009, 3, 1));
  VersionAgeReminder(desktop, values_, QDate(2010, 4, 5), kEnglishUs, QDate(2009, 3, 1));
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_TRUE(fs::exists(FirstStartRecordPath(values_)));
}

TEST_F(VersionAgeReminderTest, RecordIsKeptPerMajorVersion) {
  const std::pair<const char*, bool> laterStarts[] = {
      {"2.3.0", false}, {"2.2.3", false}, {"3.0.0", true}};
  FakeDesktop desktop;
  // This first start is one day old, so it only writes the record.
  VersionAgeReminder(desktop, values_, QDate(2009, 3, 2), kEnglishUs, QDate(2009, 3, 1));
  for (const auto& [version, shown] : laterStarts) {
    SCOPED_TRACE(version);
    FakeDesktop later;
    later.messageAnswers = {MessageAnswer::No};
    platform::StartupValues values = values_;
    values.appVersion = version;
    // The 2.3.0 and 2.2.3 starts find the record and stay silent. The 3.0.0 start is asked again,
    // at 396 days.
    VersionAgeReminder(later, values, QDate(2010, 4, 1), kEnglishUs, QDate(2009, 3, 1));
    EXPECT_EQ(later.messages.size(), shown ? 1u : 0u);
  }
}

TEST_F(VersionAgeReminderTest, YesRunsTheUpdateCheck) {
  // An unwritable program folder shows the check ran: its message follows, and start-up goes on.
  values_.appFolder = "/proc/self/";
  FakeDesktop desktop;
  desktop.messageAnswers = {MessageAnswer::Yes};
  VersionAgeReminder(desktop, values_, QDate(2009, 4, 1), kEnglishUs, QDate(2009, 3, 1));
  // The first message is the reminder's question and the second comes from the update check. No
  // updater is started and the program does not end.
  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_EQ(desktop.messages[0].title, "Version Check");
  EXPECT_EQ(desktop.messages[1].title, "Administrator Privileges Error");
  EXPECT_EQ(desktop.endedAtOnce, 0);
  EXPECT_TRUE(desktop.startedPrograms.empty());
}

TEST_F(VersionAgeReminderTest, WithoutProgramFileDateNothingIsShownButTheStartCounts) {
  FakeDesktop desktop;
  // With no program file date there is no age to compare, yet the record is still written, so this
  // start counts as the first.
  VersionAgeReminder(desktop, values_, QDate(2009, 4, 1), kEnglishUs, std::nullopt);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_TRUE(fs::exists(FirstStartRecordPath(values_)));
}

// The real clock and this freshly built test program: far younger than 31 days.
TEST_F(VersionAgeReminderTest, RealClockAndProgramFileOfAFreshBuild) {
  FakeDesktop desktop;
  VersionAgeReminder(desktop, values_);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_TRUE(fs::exists(FirstStartRecordPath(values_)));
}

}  // namespace
}  // namespace sievix::update
