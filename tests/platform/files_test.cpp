/*
 * Tests the POSIX file helpers against a fresh temporary folder per test: finding a visible
 * ordinary file by suffix, finding a stored name regardless of case, telling files from folders
 * and links, and creating a file only at a free name. The table-driven tests empty and recreate
 * the folder before each case, so one case's files never reach the next. Each case's lambda
 * receives the fixture and builds its setup through the helpers.
 */
#include "platform/posix/files.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sievix::platform {
namespace {

namespace fs = std::filesystem;

// A temporary folder of its own for each test, removed afterwards.
class FilesTest : public ::testing::Test {
 public:
  // These helpers are const because each case's lambda receives the fixture as a const reference.
  std::string Path(const std::string& name) const { return folder_.File(name); }
  void MakeFile(const std::string& name) const { testing::WriteFile(Path(name), "x"); }
  void MakeFolder(const std::string& name) const { fs::create_directory(Path(name)); }

  testing::TempFolder folder_;
};

TEST_F(FilesTest, FolderHoldsFileEndingInCountsOnlyVisibleOrdinaryFiles) {
  struct Case {
    std::string what;
    std::function<void(const FilesTest&)> make;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"empty folder", [](const FilesTest&) {}, false},
      {"lower case", [](const FilesTest& t) { t.MakeFile("sievix.ini"); }, true},
      {"upper case", [](const FilesTest& t) { t.MakeFile("SIEVIX.INI"); }, true},
      {"mixed case", [](const FilesTest& t) { t.MakeFile("Old.InI"); }, true},
      {"the suffix alone", [](const FilesTest& t) { t.MakeFile("x.ini.bak"); }, false},
      {"hidden file", [](const FilesTest& t) { t.MakeFile(".sievix.ini"); }, false},
      {"folder so named", [](const FilesTest& t) { t.MakeFolder("x.ini"); }, false},
      {"folder and file",
       [](const FilesTest& t) {
         t.MakeFolder("a.ini");
         t.MakeFile("b.INI");
       },
       true},
  };
  for (const Case& c : cases) {
    // remove_all deletes the folder itself, so it is made again before the case builds into it.
    fs::remove_all(folder_.Path());
    fs::create_directory(folder_.Path());
    c.make(*this);
    // The suffix must end the name and is matched in any case: "x.ini.bak" fails, "Old.InI"
    // passes. A hidden ".sievix.ini" or a folder named "x.ini" never counts.
    EXPECT_EQ(FolderHoldsFileEndingIn(folder_.Path(), ".ini"), c.holds) << c.what;
  }
}

TEST_F(FilesTest, NamesCompareAlikeInEveryLocale) {
  // In a Turkish locale the C library does not lower-case I to i.
  testing::ScopedLocale turkish("tr_TR.UTF-8");
  if (!turkish.Active())
    GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
  // An upper-case name against a lower-case suffix is exactly the pair the Turkish locale would
  // split if case were folded through the locale.
  MakeFile("SIEVIX.INI");
  EXPECT_TRUE(FolderHoldsFileEndingIn(folder_.Path(), ".ini"));
  // The answer is the name as stored, not the spelling asked for.
  EXPECT_EQ(FindNameIgnoringCase(folder_.Path(), "sievix.ini"), "SIEVIX.INI");
}

TEST_F(FilesTest, FolderHoldsFileEndingInAnswersFalseForAMissingFolder) {
  EXPECT_FALSE(FolderHoldsFileEndingIn(Path("missing"), ".ini"));
}

TEST_F(FilesTest, FindNameIgnoringCaseGivesTheNameOnDisk) {
  MakeFile("Sievix.Ini");
  MakeFile("other.txt");
  EXPECT_EQ(FindNameIgnoringCase(folder_.Path(), "SIEVIX.INI"), "Sievix.Ini");
  EXPECT_EQ(FindNameIgnoringCase(folder_.Path(), "sievix.ini"), "Sievix.Ini");
  // The whole name is compared, so a prefix such as "sievix.in" finds nothing.
  EXPECT_EQ(FindNameIgnoringCase(folder_.Path(), "sievix.in"), std::nullopt);
  // A missing folder gives no name rather than an error.
  EXPECT_EQ(FindNameIgnoringCase(Path("missing"), "sievix.ini"), std::nullopt);
}

TEST_F(FilesTest, OrdinaryFileExistsOnlyForFiles) {
  MakeFile("file.txt");
  MakeFolder("folder");
  // The link points at a real file, so the check below shows that links are followed.
  fs::create_symlink(Path("file.txt"), Path("link"));
  EXPECT_TRUE(OrdinaryFileExists(Path("file.txt")));
  EXPECT_TRUE(OrdinaryFileExists(Path("link")));
  EXPECT_FALSE(OrdinaryFileExists(Path("folder")));
  EXPECT_FALSE(OrdinaryFileExists(Path("missing")));
  // An empty path is not a file.
  EXPECT_FALSE(OrdinaryFileExists(""));
  // PathExists accepts folders, which OrdinaryFileExists rejects.
  EXPECT_TRUE(PathExists(Path("folder")));
  EXPECT_FALSE(PathExists(Path("missing")));
}

// Only a name that is free gets a file; whatever stands there, a link included, is left as it
// was, and nothing is created where a link points.
TEST_F(FilesTest, CreateNewFileNeverOpensWhatIsAlreadyThere) {
  struct Case {
    std::string what;
    std::function<void(const FilesTest&)> make;
    bool created;
    std::optional<std::string> contentsAfter;  // of "new", where it is a file afterwards
  };
  const std::vector<Case> cases = {
      {"free name", [](const FilesTest&) {}, true, "written\n"},
      {"ordinary file", [](const FilesTest& t) { testing::WriteFile(t.Path("new"), "old"); }, false,
       "old"},
      {"link to a file",
       [](const FilesTest& t) { fs::create_symlink(t.Path("victim"), t.Path("new")); }, false,
       std::nullopt},
      {"link to nothing",
       [](const FilesTest& t) { fs::create_symlink(t.Path("nothing"), t.Path("new")); }, false,
       std::nullopt},
      {"folder", [](const FilesTest& t) { t.MakeFolder("new"); }, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_.Path());
    fs::create_directory(folder_.Path());
    // The victim is rewritten for every case, so a write through the "link to a file" case would
    // show as changed contents.
    testing::WriteFile(Path("victim"), "precious");
    c.make(*this);

    // Anything already at the name, even a link to nothing, must make this return false and leave
    // it untouched.
    EXPECT_EQ(CreateNewFile(Path("new"), "written\n"), c.created);

    EXPECT_EQ(testing::ReadFile(Path("victim")), "precious");
    // A dangling link must not lead to a file being created at its target.
    EXPECT_FALSE(testing::Exists(Path("nothing")));
    if (c.contentsAfter) {
      EXPECT_EQ(testing::ReadFile(Path("new")), *c.contentsAfter);
    }
    if (c.created) {
      // Masking with perms::all drops the type bits, leaving only the mode: owner read and write,
      // nothing for group or others.
      EXPECT_EQ(fs::status(Path("new")).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
  }
}

}  // namespace
}  // namespace sievix::platform
