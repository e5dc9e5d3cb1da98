/*
 * Tests saving and restoring the main window's placement as one 32-character record, stored under
 * the window's caption in the [Sievix] section of SIEVIX.INI in the data folder. PlacementTest
 * writes or reads that file in a temporary folder and runs PersistWindowPlacement on a FakeWindow,
 * whose setters change the Placement it later reports. The fake desktop's screen of 15360 by 11520
 * drives the checks that keep a window within reach of the screen, both when saving and when
 * restoring.
 */
#include "startup/window_placement.h"

#include "fake_desktop.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace sievix::startup {
namespace {

using sievix::testing::Exists;
using sievix::testing::ReadFile;
using sievix::testing::TempFolder;
using sievix::testing::WriteFile;

const std::string kCaption = "Sievix (Line Sifting Utility)";

// Left, top, width and height in the units the record stores, compared field by field.
struct Placement {
  int left, top, width, height;
  bool operator==(const Placement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placement& p) {
  return out << "{" << p.left << ", " << p.top << ", " << p.width << ", " << p.height << "}";
}

// A window that is always shown and ignores Hide; placement() reports what PersistWindowPlacement
// left in it.
class FakeWindow : public platform::PlacedWindow {
 public:
  FakeWindow(std::string caption, Placement placement)
      : caption_(std::move(caption)), placement_(placement) {}
  std::string Caption() const override { return caption_; }
  int Left() const override { return placement_.left; }
  int Top() const override { return placement_.top; }
  int Width() const override { return placement_.width; }
  int Height() const override { return placement_.height; }
  void SetLeft(int left) override { placement_.left = left; }
  void SetTop(int top) override { placement_.top = top; }
  void SetSize(int width, int height) override {
    placement_.width = width, placement_.height = height;
  }
  void Hide() override {}
  bool IsShown() const override { return true; }
  Placement placement() const { return placement_; }

 private:
  std::string caption_;
  Placement placement_;
};

// The main window as designed: 7935 by 5745, somewhere well inside the screen.
constexpr Placement kDesigned{1200, 900, 7935, 5745};

class PlacementTest : public ::testing::Test {
 protected:
  // The data folder carries a trailing slash, as start-up passes it.
  std::string dataFolder() const { return folder.Path() + "/"; }
  std::string settingsPath() const { return folder.File("SIEVIX.INI"); }
  // Writes a whole settings file, replacing any earlier one, with CRLF line ends and one entry
  // under the given caption.
  void Store(const std::string& value) {
    WriteFile(settingsPath(), "[Sievix]\r\n" + kCaption + "=" + value + "\r\n");
  }
  // The window starts at before, so a restore that reads nothing usable shows up as the placement
  // it began with.
  Placement Restore(Placement before = kDesigned, const std::string& caption = kCaption) {
    FakeWindow window(caption, before);
    PersistWindowPlacement(window, RestorePlacement, desktop, dataFolder());
    return window.placement();
  }
  // The mode defaults to SavePlacement; any value other than RestorePlacement also saves.
  void Save(Placement placement, const std::string& caption = kCaption, int mode = SavePlacement) {
    FakeWindow window(caption, placement);
    PersistWindowPlacement(window, mode, desktop, dataFolder());
  }

  TempFolder folder;
  platform::FakeDesktop desktop;  // screen 15360 by 11520
};

struct RestoreCase {
  const char* what;
  std::optional<std::string> storedValue;  // none: no settings file at all
  Placement expected;
};

void PrintTo(const RestoreCase& c, std::ostream* out) {
  *out << c.what;
}

class RestoreTest : public PlacementTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, SetsThePlacementFromTheStoredRecord) {
  // Without a stored value no file is written, so the restore reads from a settings file that does
  // not exist.
  if (GetParam().storedValue)
    Store(*GetParam().storedValue);
  EXPECT_EQ(Restore(), GetParam().expected);
}

// Only the exact text "NOT PREVIOUSLY LOADED" counts as no entry; any other text is parsed as a
// record. Holding a window on the screen moves it wholly inside along that axis: beyond the right
// edge left becomes 15360 - 7935 = 7425, below the bottom top becomes 11520 - 5745 = 5775, while
// -7235 stays because -7235 + 7935 = 700.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTest,
    ::testing::Values(
        RestoreCase{"first run without a file: default position, designed size",
                    std::nullopt,
                    {500, 500, 7935, 5745}},
        RestoreCase{"the stored default text counts as no entry",
                    "NOT PREVIOUSLY LOADED",
                    {500, 500, 7935, 5745}},
        RestoreCase{"a full record", "00000150000007200000793500005745", {150, 720, 7935, 5745}},
        RestoreCase{"negative Left", "-0000060000007200000793500005745", {-60, 720, 7935, 5745}},
        RestoreCase{"24 characters: Height repeats Width",
                    "000001500000072000007935",
                    {150, 720, 7935, 7935}},
        RestoreCase{"characters after the 32nd ignored",
                    "0000015000000720000079350000574599999999",
                    {150, 720, 7935, 5745}},
        RestoreCase{"the default text in another case reads as zeros",
                    "not previously loaded",
                    {0, 0, 0, 0}},
        RestoreCase{"an empty value reads as zeros", "", {0, 0, 0, 0}},
        RestoreCase{"a short value: missing fields are 0, Height from what there is",
                    "123",
                    {123, 0, 0, 123}},
        RestoreCase{"fields read as numbers up to what cannot continue one",
                    "  -1.5  0 1 0 0 x 7935abc 5745.999",
                    {-2, 100, 7935, 5745}},
        // A window restored out of sight is held on the screen (15360 by 11520) along the axis
        // on which it does not reach 700 units into it; partly off the screen, it stays.
        RestoreCase{"far off the screen up and left",
                    "-9999999-99999990000793500005745",
                    {0, 0, 7935, 5745}},
        RestoreCase{"beyond the screen's right edge",
                    "99999999000007200000793500005745",
                    {7425, 720, 7935, 5745}},
        RestoreCase{"below the screen's bottom edge",
                    "00000150000200000000793500005745",
                    {150, 5775, 7935, 5745}},
        RestoreCase{"reaching just far enough into the screen",
                    "-0007235000007200000793500005745",
                    {-7235, 720, 7935, 5745}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PlacementTest, FieldsAreReadTheWayTheRecordWasAlwaysRead) {
  // Spaces, tabs and newlines anywhere are skipped, one leading sign is read, digits stop at the
  // first other character, and a fractional part rounds down: 12.99 gives 12, -12.01 gives -13 and
  // -.5 gives -1, while -12.00 stays -12; a second sign or no digits gives 0.
  const std::pair<const char*, int> cases[] = {
      {"00000150", 150}, {" 1 5 ", 15}, {"-0000060", -60}, {"+7", 7},       {"--5", 0},
      {"-.5", -1},       {".5", 0},     {"12.99", 12},     {"-12.01", -13}, {"-12.00", -12},
      {"abc", 0},        {"", 0},       {"-", 0},          {"7x9", 7},      {"\t-\n3", -3}};
  for (const auto& [field, value] : cases)
    EXPECT_EQ(ReadRecordField(field), value) << field;
}

TEST_F(PlacementTest, SavesOneRecordUnderTheCaption) {
  // Each field is 8 characters padded with zeros, so 150 becomes 00000150, in the order left, top,
  // width, height.
  Save({150, 720, 7935, 5745});
  EXPECT_EQ(ReadFile(settingsPath()),
            "[Sievix]\r\nSievix (Line Sifting Utility)=00000150000007200000793500005745\r\n");
  // Any mode other than restoring saves.
  Save({151, 720, 7935, 5745}, kCaption, 7);
  // The value is read back from the entry under the caption in the Sievix section.
  EXPECT_EQ(ReadProfileText("Sievix", kCaption, "", settingsPath()),
            "00000151000007200000793500005745");
}

TEST_F(PlacementTest, NegativeLeftSurvivesARestart) {
  // A negative value keeps its sign as the first of its 8 characters, so -60 is stored as
  // -0000060.
  Save({-60, 720, 7935, 5745});
  EXPECT_EQ(ReadProfileText("Sievix", kCaption, "", settingsPath()),
            "-0000060000007200000793500005745");
  EXPECT_EQ(Restore(), (Placement{-60, 720, 7935, 5745}));
}

TEST_F(PlacementTest, ValuesBeyondAFieldKeepTheRecordAt32Characters) {
  // Values are clamped to what 8 characters can hold: -12345678 becomes -9999999 and 123456789
  // becomes 99999999, so the record stays at 32 characters.
  EXPECT_EQ(FormatPlacementRecord(-12345678, 0, 123456789, 5),
            "-99999990000000099999999"
            "00000005");
}

struct ScreenCase {
  Placement placement;
  bool saved;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
  *out << c.placement << (c.saved ? " saved" : " not saved");
}

class ScreenTest : public PlacementTest, public ::testing::WithParamInterface<ScreenCase> {};

// The window must reach at least 700 units into the screen (15360 by 11520) on every side.
TEST_P(ScreenTest, SavesOnlyWindowsThatReachIntoTheScreen) {
  // An older entry is stored first, so a refused save can be told apart from a save that wrote
  // nothing.
  Store("00000001000000020000000300000004");
  Save(GetParam().placement);
  const std::string stored = ReadProfileText("Sievix", kCaption, "", settingsPath());
  if (GetParam().saved) {
    const Placement p = GetParam().placement;
    EXPECT_EQ(stored, FormatPlacementRecord(p.left, p.top, p.width, p.height));
  } else {
    EXPECT_EQ(stored, "00000001000000020000000300000004");  // the older entry stays
  }
  // Restoring applies the same test to the placement the window has before anything is read.
  Store("00000001000000020000000300000004");
  // When the window's current placement fails the test, the restore leaves it where it is and
  // ignores the stored {1, 2, 3, 4}.
  EXPECT_EQ(Restore(GetParam().placement),
            (GetParam().saved ? Placement{1, 2, 3, 4} : GetParam().placement));
}

// Boundaries: left + 7935 must be at least 700, so -7235 passes and -7236 fails; left can be at
// most 15360 - 700 = 14660; top + 5745 must be at least 700, giving -5045; top can be at most
// 11520 - 700 = 10820.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenTest,
                         ::testing::Values(ScreenCase{{-7236, 900, 7935, 5745}, false},
                                           ScreenCase{{-7235, 900, 7935, 5745}, true},
                                           ScreenCase{{1200, -5046, 7935, 5745}, false},
                                           ScreenCase{{1200, -5045, 7935, 5745}, true},
                                           ScreenCase{{14661, 900, 7935, 5745}, false},
                                           ScreenCase{{14660, 900, 7935, 5745}, true},
                                           ScreenCase{{1200, 10821, 7935, 5745}, false},
                                           ScreenCase{{1200, 10820, 7935, 5745}, true}));

TEST_F(PlacementTest, BlankCaptionIsNeitherRestoredNorSaved) {
  // A caption of spaces only, or an empty one, saves nothing, so no settings file is created.
  Save({150, 720, 7935, 5745}, "   ");
  Save({150, 720, 7935, 5745}, "");
  EXPECT_FALSE(Exists(settingsPath()));
  // Even an entry stored under a blank key is not applied on restore.
  WriteFile(settingsPath(), "[Sievix]\r\n   =00000150000007200000793500005745\r\n");
  EXPECT_EQ(Restore(kDesigned, "   "), kDesigned);
}

TEST_F(PlacementTest, UnwritableDataFolderLosesTheSaveQuietly) {
  FakeWindow window(kCaption, kDesigned);
  // The data folder does not exist, so the save fails without an error and the restore falls back
  // to the default position of 500, 500 with the designed size.
  PersistWindowPlacement(window, SavePlacement, desktop, folder.File("missing") + "/");
  PersistWindowPlacement(window, RestorePlacement, desktop, folder.File("missing") + "/");
  EXPECT_EQ(window.placement(), (Placement{500, 500, 7935, 5745}));
}

}  // namespace
}  // namespace sievix::startup
