/*
 * Tests ReadProfileString and WriteProfileString on files in a temporary folder. Read cases check
 * how a key is found, and when the default or a truncated value comes back. Write cases compare
 * the exact bytes of the file after a write: only one entry changes, line ends and a leading byte
 * order mark are kept, and a refused or failed write leaves the file as it was. Further tests
 * cover symbolic links, read-only files, random junk and oversized files. Each test writes its own
 * file first, so no case depends on another's state.
 */
#include "platform/posix/profile_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace sievix::platform {
namespace {

using sievix::testing::ReadFile;
using sievix::testing::TempFolder;
using sievix::testing::WriteFile;

// As the truncation test shows, one byte of this size is held back: a 300-character value reads
// back as 254 characters, and sizes 1 and 0 give an empty string.
constexpr std::size_t kBuffer = 255;

// The default passed in is always "DEFAULT", so an expected "DEFAULT" means the key was not found,
// while an expected "" means it was found empty.
struct ReadCase {
  const char* what;
  std::string content;
  std::string section;
  std::string key;
  std::string expected;
};

// Lets gtest print the case label instead of the raw bytes of the struct when a case fails.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.what;
}

class ProfileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileReadTest, ReadsAsWindowsProfileServicesDo) {
  const ReadCase& c = GetParam();
  TempFolder folder;
  WriteFile(folder.File("SIEVIX.INI"), c.content);
  // The section and key are spelled as the case gives them, so the case-folding case reads
  // "SIEVIX" from a file that says "[Sievix]".
  EXPECT_EQ(ReadProfileString(c.section, c.key, "DEFAULT", folder.File("SIEVIX.INI"), kBuffer),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    ::testing::Values(
        ReadCase{"names ignore case", "[Sievix]\r\nSievix (Line)=abc\r\n", "SIEVIX",
                 "sievix (LINE)", "abc"},
        ReadCase{"blanks around names and value", "  [ Sievix ]  \n\t Key  =   two words \t\n",
                 "Sievix", "Key", "two words"},
        ReadCase{"double quotes dropped", "[S]\nKey=\"quoted value \"\n", "S", "Key",
                 "quoted value "},
        ReadCase{"single quotes dropped", "[S]\nKey='x'\n", "S", "Key", "x"},
        ReadCase{"quotes that do not match kept", "[S]\nKey=\"x'\n", "S", "Key", "\"x'"},
        ReadCase{"one quote alone kept", "[S]\nKey=\"\n", "S", "Key", "\""},
        ReadCase{"empty value is not the default", "[S]\nKey=\n", "S", "Key", ""},
        ReadCase{"missing section", "[Other]\nKey=1\n", "S", "Key", "DEFAULT"},
        ReadCase{"missing key", "[S]\nOther=1\n", "S", "Key", "DEFAULT"},
        ReadCase{"key of a later section", "[S]\nA=1\n[T]\nKey=1\n", "S", "Key", "DEFAULT"},
        ReadCase{"first key wins", "[S]\nKey=1\nkey=2\n", "S", "Key", "1"},
        ReadCase{"first section wins", "[S]\nKey=1\n[s]\nKey=2\n", "S", "Key", "1"},
        ReadCase{"comment lines ignored", "[S]\n;Key=commented\n  ; Key=too\nKey=real\n", "S",
                 "Key", "real"},
        ReadCase{"entries before any section ignored", "Key=1\n[S]\n", "S", "Key", "DEFAULT"},
        ReadCase{"lines without equals sign ignored", "[S]\nKey\nKey=2\n", "S", "Key", "2"},
        ReadCase{"equals sign inside the value kept", "[S]\nKey=a=b\n", "S", "Key", "a=b"},
        ReadCase{"NUL ends the value", std::string("[S]\nKey=ab\0cd\n", 14), "S", "Key", "ab"},
        ReadCase{"byte order mark before the first section", "\xEF\xBB\xBF[S]\r\nKey=1\r\n", "S",
                 "Key", "1"},
        ReadCase{"unfinished last line", "[S]\r\nKey=last", "S", "Key", "last"},
        ReadCase{"no sections at all", "just some text\nKey=1\n", "S", "Key", "DEFAULT"},
        ReadCase{"section line without closing bracket", "[S\nKey=1\n", "S", "Key", "DEFAULT"}),
    [](const auto& info) {
      // Turns each label into a legal test name, e.g. "names ignore case" becomes
      // "names_ignore_case"; labels must stay unique after this mapping, because gtest refuses
      // duplicate names.
      std::string name;
      for (char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Neither a missing file nor a folder at the path counts as an error; both give back the default
// unchanged.
TEST(ProfileRead, MissingFileOrFolderAtThePathGivesTheDefault) {
  TempFolder folder;
  EXPECT_EQ(ReadProfileString("S", "K", "NOT PREVIOUSLY LOADED", folder.File("none.ini"), kBuffer),
            "NOT PREVIOUSLY LOADED");
  EXPECT_EQ(ReadProfileString("S", "K", "dflt", folder.Path(), kBuffer), "dflt");
}

// Worked numbers: a 300-character value with size 255 gives 254 characters; size 1 leaves room for
// no character, and size 0 also gives "". The default is cut to the same length.
TEST(ProfileRead, CutsTheValueAndTheDefaultToTheBuffer) {
  TempFolder folder;
  const std::string path = folder.File("a.ini");
  WriteFile(path, "[S]\nKey=" + std::string(300, 'v') + "\n");
  EXPECT_EQ(ReadProfileString("S", "Key", "", path, kBuffer), std::string(254, 'v'));
  EXPECT_EQ(ReadProfileString("S", "Key", "", path, 1), "");
  EXPECT_EQ(ReadProfileString("S", "Key", "", path, 0), "");
  EXPECT_EQ(ReadProfileString("S", "None", std::string(300, 'd'), path, kBuffer),
            std::string(254, 'd'));
  // Trailing blanks of the default text do not come back.
  EXPECT_EQ(ReadProfileString("S", "None", "dflt  ", path, kBuffer), "dflt");
}

// Holds the file before and its exact bytes after Key is set to "new" in section Sievix.
struct WriteCase {
  const char* what;
  std::string before;
  std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.what;
}

class ProfileWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWriteTest, ChangesOnlyTheEntry) {
  const WriteCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.File("SIEVIX.INI");
  WriteFile(path, c.before);
  // Section "Sievix" matches "[sievix]" in the first case, so the write finds sections regardless
  // of case, as the read does.
  ASSERT_TRUE(WriteProfileString("Sievix", "Key", "new", path));
  EXPECT_EQ(ReadFile(path), c.after);
  // The write must also read back, so bytes that look right but confuse the reader still fail.
  EXPECT_EQ(ReadProfileString("Sievix", "Key", "", path, kBuffer), "new");
}

// The first case keeps "  KEY = " as written and replaces only the value. A new key goes after the
// section's last entry, before any blank line. A new section follows the file's own line end,
// separated by a blank line unless the file already ends with one. An empty file gets CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    ::testing::Values(
        WriteCase{
            "replaced in place, LF kept",
            "; settings\n\n[Other]\nKey=x\n\n[sievix]\n  KEY = old value\nnext=1\n\n[Last]\nz=9\n",
            "; settings\n\n[Other]\nKey=x\n\n[sievix]\n  KEY = new\nnext=1\n\n[Last]\nz=9\n"},
        WriteCase{"replaced in place, CR LF kept",
                  "; settings\r\n\r\n[Sievix]\r\nKey=old\r\n; note\r\nnext=1\r\n",
                  "; settings\r\n\r\n[Sievix]\r\nKey=new\r\n; note\r\nnext=1\r\n"},
        WriteCase{"only the first entry of the key", "[Sievix]\nKey=1\nKey=2\n",
                  "[Sievix]\nKey=new\nKey=2\n"},
        WriteCase{"key added after the section's last line", "[Sievix]\nA=1\n\n[B]\nb=2\n",
                  "[Sievix]\nA=1\nKey=new\n\n[B]\nb=2\n"},
        WriteCase{"key added to an empty section", "[Sievix]\r\n[B]\r\n",
                  "[Sievix]\r\nKey=new\r\n[B]\r\n"},
        WriteCase{"key added after an unfinished last line", "[Sievix]\nA=1",
                  "[Sievix]\nA=1\nKey=new\n"},
        WriteCase{"section added with the file's line ends", "[Other]\r\na=1\r\n",
                  "[Other]\r\na=1\r\n\r\n[Sievix]\r\nKey=new\r\n"},
        WriteCase{"section added after a blank last line", "; only a comment\n\n",
                  "; only a comment\n\n[Sievix]\nKey=new\n"},
        WriteCase{"byte order mark kept", "\xEF\xBB\xBF[Sievix]\r\nKey=old\r\n",
                  "\xEF\xBB\xBF[Sievix]\r\nKey=new\r\n"},
        WriteCase{"byte order mark before a first entry",
                  "\xEF\xBB\xBFKey=old\n[Sievix]\nKey=old\n",
                  "\xEF\xBB\xBFKey=old\n[Sievix]\nKey=new\n"},
        WriteCase{"empty file gets CR LF", "", "[Sievix]\r\nKey=new\r\n"},
        WriteCase{"text without sections kept", "no sections here\nKey=1\n",
                  "no sections here\nKey=1\n\n[Sievix]\nKey=new\n"}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A save repeated at every exit must not grow the file.
TEST(ProfileWrite, WritingTheSameValueAgainChangesNothing) {
  TempFolder folder;
  const std::string path = folder.File("SIEVIX.INI");
  // Writing the same value twice must give identical bytes. This includes values with leading or
  // trailing blanks and quotes, which the reader would trim or strip, so the second write has to
  // recognise the first write's line.
  for (const std::string before : {"", "[Sievix]\nKey=\t \n", "[Sievix]\nKey = old\n"}) {
    for (const std::string value : {"x", "  x", "\t\t\f", "", "x  ", " \"q \" "}) {
      WriteFile(path, before);
      ASSERT_TRUE(WriteProfileString("Sievix", "Key", value, path));
      const std::string once = ReadFile(path);
      ASSERT_TRUE(WriteProfileString("Sievix", "Key", value, path));
      EXPECT_EQ(ReadFile(path), once) << "value \"" << value << "\" in \"" << before << "\"";
    }
  }
}

// Only the file's first line may start with a byte order mark that belongs to no name; a name
// that begins with those bytes elsewhere keeps them, and is neither a comment nor a section.
TEST(ProfileWrite, AKeyBeginningWithAByteOrderMarkReadsBack) {
  TempFolder folder;
  const std::string path = folder.File("SIEVIX.INI");
  // Each key starts with the byte order mark's bytes; reading K afterwards checks that the new
  // line did not turn into a comment or section that hides other entries.
  for (const std::string key : {"\xEF\xBB\xBF", "\xEF\xBB\xBF;note", "\xEF\xBB\xBF[S]"}) {
    WriteFile(path, "[S]\nK=1\n");
    ASSERT_TRUE(WriteProfileString("S", key, "v", path));
    EXPECT_EQ(ReadProfileString("S", key, "absent", path, kBuffer), "v") << ReadFile(path);
    EXPECT_EQ(ReadProfileString("S", "K", "absent", path, kBuffer), "1") << ReadFile(path);
  }
}

// Exactly one entry left in the folder shows the write left no temporary or backup file behind.
TEST(ProfileWrite, CreatesAMissingFileWithWindowsLineEnds) {
  TempFolder folder;
  const std::string path = folder.File("SIEVIX.INI");
  ASSERT_TRUE(WriteProfileString("Sievix", "Sievix (Line Sifting Utility)", "00000150", path));
  EXPECT_EQ(ReadFile(path), "[Sievix]\r\nSievix (Line Sifting Utility)=00000150\r\n");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Refused in turn: '=' in a key, a line break or NUL in a value, ']' in a section name, and a key
// of blanks only. Each of these would read back as something else.
TEST(ProfileWrite, RefusesWhatWouldBreakTheFileAndLeavesItAlone) {
  TempFolder folder;
  const std::string path = folder.File("a.ini");
  WriteFile(path, "[S]\nK=1\n");
  EXPECT_FALSE(WriteProfileString("S", "K=2", "v", path));
  EXPECT_FALSE(WriteProfileString("S", "K", "line\nbreak", path));
  EXPECT_FALSE(WriteProfileString("S", "K", std::string("nul\0", 4), path));
  EXPECT_FALSE(WriteProfileString("S]", "K", "v", path));
  EXPECT_FALSE(WriteProfileString("S", "  ", "v", path));
  EXPECT_EQ(ReadFile(path), "[S]\nK=1\n");
}

// Both paths fail without creating anything: one is a folder, the other has no parent folder.
TEST(ProfileWrite, FailsWithoutHarmWhereNothingCanBeWritten) {
  TempFolder folder;
  // A folder where the file should be, and a folder that does not exist.
  EXPECT_FALSE(WriteProfileString("S", "K", "v", folder.Path()));
  EXPECT_FALSE(WriteProfileString("S", "K", "v", folder.File("missing/a.ini")));
  // Root bypasses the folder's permission bits, so the read-only folder case below would prove
  // nothing.
  if (::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind root";
  const std::string path = folder.File("a.ini");
  WriteFile(path, "[S]\nK=1\n");
  ::chmod(folder.Path().c_str(), 0500);
  // The file's own mode still allows writing, but the 0500 folder admits no new entries; the write
  // must report failure and leave the content intact.
  EXPECT_FALSE(WriteProfileString("S", "K", "2", path));
  ::chmod(folder.Path().c_str(), 0700);
  EXPECT_EQ(ReadFile(path), "[S]\nK=1\n");
}

// Writing through a link must update the file it names and leave the link a link, not replace it
// with a regular file.
TEST(ProfileWrite, ASymbolicLinkStaysALink) {
  TempFolder folder;
  const std::string real = folder.File("real.ini");
  const std::string link = folder.File("SIEVIX.INI");
  WriteFile(real, "[S]\nK=1\n");
  std::filesystem::create_symlink(real, link);
  ASSERT_TRUE(WriteProfileString("S", "K", "2", link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[S]\nK=2\n");
}

// Device and inode together identify the file itself, so equal values before and after show the
// file was not replaced by another renamed over it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  mode_t mode;
  uid_t owner;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void.
FileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_dev, info.st_ino, info.st_mode, info.st_uid};
}

// A settings file someone made read-only is left alone, as on Windows: the same file (not a new
// one renamed over it) with the same contents and mode. The mode binds root too, so the test
// means the same whoever runs it.
TEST(ProfileWrite, AReadOnlyFileIsLeftAlone) {
  const bool root = ::geteuid() == 0;
  // Here ours means the file belongs to the user running the test, and writable is the result
  // WriteProfileString must give.
  struct Case {
    const char* what;
    mode_t mode;
    bool ours;
    bool writable;
  };
  // The 0464 and 0446 cases show that write bits for the group or others do not count; only the
  // owner's write bit makes the file writable here.
  const Case cases[] = {
      {"read-only for all", 0444, true, false},
      {"readable by its owner only", 0400, true, false},
      {"only its group may write", 0464, true, false},
      {"only others may write", 0446, true, false},
      {"another user's, only its owner may write", 0644, false, false},
      {"writable by its owner", 0644, true, true},
      {"writable by its owner alone", 0600, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.ours && !root) {
      // Printed instead of GTEST_SKIP, which would end the whole test and drop the remaining
      // cases.
      std::cout << "[  SKIPPED ] " << c.what << ": needs root to give the file away\n";
      continue;
    }
    TempFolder folder;
    const std::string path = folder.File("SIEVIX.INI");
    WriteFile(path, "[S]\nK=1\n");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (!c.ours) {
      // Giving the file to kNobody needs root, which is why the case is skipped for other users.
      ASSERT_EQ(::chown(path.c_str(), testing::kNobody, testing::kNobody), 0);
    }
    const FileIdentity before = IdentityOf(path);

    EXPECT_EQ(WriteProfileString("S", "K", "2", path), c.writable);

    const FileIdentity after = IdentityOf(path);
    // Mode and owner must survive even a successful write, which may replace the file's inode.
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.owner, before.owner);
    if (c.writable) {
      EXPECT_EQ(ReadFile(path), "[S]\nK=2\n");
    } else {
      EXPECT_EQ(ReadFile(path), "[S]\nK=1\n");
      // Only a refused write promises the same inode, because only then must nothing at all have
      // happened to the file.
      EXPECT_EQ(after.device, before.device);
      EXPECT_EQ(after.inode, before.inode);
    }
    // Checked in every case, refused or not, since a temporary file may be made before the refusal
    // is known.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "a temporary file was left behind";
  }

  // Reached through a link, the file it names is the one that is read-only.
  TempFolder folder;
  const std::string real = folder.File("real.ini");
  const std::string link = folder.File("SIEVIX.INI");
  WriteFile(real, "[S]\nK=1\n");
  ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
  std::filesystem::create_symlink(real, link);
  // The link itself is writable; the write must still be refused because the target is read-only,
  // and the link must stay in place.
  EXPECT_FALSE(WriteProfileString("S", "K", "2", link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[S]\nK=1\n");
}

// Junk of every kind (NUL bytes, stray brackets and line ends, very long lines) must neither
// crash a read nor stop a write, and the written value must then read back.
TEST(ProfileFile, SurvivesMalformedFiles) {
  // The fixed seed makes every round repeat exactly, so a failing round number can be run again.
  TempFolder folder;
  const std::string path = folder.File("junk.ini");
  std::mt19937 random(20261214);
  const std::string pieces[] = {
      "[",      "]",   "=", ";",  "\r",       "\n",        "\r\n", std::string(1, '\0'),
      "Sievix", "Key", " ", "\"", "\xff\xfe", "[Sievix]\n"};
  for (int round = 0; round < 300; ++round) {
    std::string content;
    // Each of the 300 rounds joins up to 60 pieces; about one piece in ten is instead a run of up
    // to 5000 copies of one random byte.
    const int count = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < count; ++i) {
      if (random() % 10 == 0) {
        content += std::string(std::uniform_int_distribution<int>(0, 5000)(random),
                               static_cast<char>(random()));
      } else {
        content += pieces[random() % std::size(pieces)];
      }
    }
    WriteFile(path, content);
    (void)ReadProfileString("Sievix", "Key", "d", path, kBuffer);
    // Whatever the junk, a write must succeed and its value must then read back.
    ASSERT_TRUE(WriteProfileString("Sievix", "Key", "value", path)) << "round " << round;
    ASSERT_EQ(ReadProfileString("Sievix", "Key", "d", path, kBuffer), "value") << "round " << round;
  }
  // A line that goes on beyond what a settings file can sensibly hold is not read.
  WriteFile(path,
            "[Sievix]\nKey=" + std::string(2'000'000, 'x') + "\n" + std::string(3'000'000, '['));
  // The 2,000,000-character value line, followed by 3,000,000 '[' bytes, is too long to read, so
  // the default comes back; the write then still succeeds and reads back.
  EXPECT_EQ(ReadProfileString("Sievix", "Key", "d", path, kBuffer), "d");
  EXPECT_TRUE(WriteProfileString("Sievix", "Key", "short", path));
  EXPECT_EQ(ReadProfileString("Sievix", "Key", "d", path, kBuffer), "short");
}

// A settings file of hundreds of megabytes is read no further than a settings file can sensibly
// reach: what lies beyond counts as absent, and is gone once the file is written.
TEST(ProfileFile, AHugeFileIsReadOnlyAsFarAsASettingsFileGoes) {
  TempFolder folder;
  const std::string path = folder.File("huge.ini");
  // A comment line of 4 MiB separates Early from Late, so Early falls within the readable part of
  // the file and Late falls beyond it.
  WriteFile(path, "[Sievix]\r\nEarly=1\r\n;" + std::string(4 << 20, 'x') + "\r\nLate=2\r\n");
  EXPECT_EQ(ReadProfileString("Sievix", "Early", "d", path, kBuffer), "1");
  EXPECT_EQ(ReadProfileString("Sievix", "Late", "d", path, kBuffer), "d");
  ASSERT_TRUE(WriteProfileString("Sievix", "Key", "value", path));
  EXPECT_EQ(ReadProfileString("Sievix", "Key", "d", path, kBuffer), "value");
  EXPECT_EQ(ReadProfileString("Sievix", "Early", "d", path, kBuffer), "1");
  // Staying under 100 KiB after the write shows that the unread tail was dropped, not copied into
  // the new file.
  EXPECT_LT(std::filesystem::file_size(path), 100u << 10);
}

}  // namespace
}  // namespace sievix::platform
