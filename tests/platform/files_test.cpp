#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace sievix::platform {
namespace {

namespace fs = std::filesystem;

// A temporary folder of its own for each test, removed afterwards.
class FilesTest : public testing::Test {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sievix-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  void MakeFile(const std::string& name) const { std::ofstream(Path(name)) << "x"; }
  void MakeFolder(const std::string& name) const { fs::create_directory(Path(name)); }

  fs::path folder_;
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
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    c.make(*this);
    EXPECT_EQ(FolderHoldsFileEndingIn(folder_.string(), ".ini"), c.holds) << c.what;
  }
}

TEST_F(FilesTest, FolderHoldsFileEndingInAnswersFalseForAMissingFolder) {
  EXPECT_FALSE(FolderHoldsFileEndingIn(Path("missing"), ".ini"));
}

TEST_F(FilesTest, FindNameIgnoringCaseGivesTheNameOnDisk) {
  MakeFile("Sievix.Ini");
  MakeFile("other.txt");
  EXPECT_EQ(FindNameIgnoringCase(folder_.string(), "SIEVIX.INI"), "Sievix.Ini");
  EXPECT_EQ(FindNameIgnoringCase(folder_.string(), "sievix.ini"), "Sievix.Ini");
  EXPECT_EQ(FindNameIgnoringCase(folder_.string(), "sievix.in"), std::nullopt);
  EXPECT_EQ(FindNameIgnoringCase(Path("missing"), "sievix.ini"), std::nullopt);
}

TEST_F(FilesTest, OrdinaryFileExistsOnlyForFiles) {
  MakeFile("file.txt");
  MakeFolder("folder");
  fs::create_symlink(Path("file.txt"), Path("link"));
  EXPECT_TRUE(OrdinaryFileExists(Path("file.txt")));
  EXPECT_TRUE(OrdinaryFileExists(Path("link")));
  EXPECT_FALSE(OrdinaryFileExists(Path("folder")));
  EXPECT_FALSE(OrdinaryFileExists(Path("missing")));
  EXPECT_FALSE(OrdinaryFileExists(""));
  EXPECT_TRUE(PathExists(Path("folder")));
  EXPECT_FALSE(PathExists(Path("missing")));
}

}  // namespace
}  // namespace sievix::platform
