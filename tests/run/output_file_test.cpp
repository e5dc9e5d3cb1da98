// The output file as runs share the file system: one run at a time writes a file, links that
// lead nowhere, and the list of unfinished files that an interrupted program removes.

#include "run/output_file.h"

#include "input/input_file.h"
#include "platform/posix/unfinished_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sievix::filter {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

std::optional<FilterErrorKind> KindOfFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const FilterError& error) {
    return error.Kind();
  }
  return std::nullopt;
}

void WriteText(OutputFile& output, const char* text) {
  OutputPieces pieces;
  pieces.Add(text, std::char_traits<char>::length(text));
  output.Write(pieces);
}

// Whether an output is made or replaces a file, a second run on it is refused while the first
// writes it, and nothing of the first run's work is lost; once the first has finished, the file
// can be replaced again.
TEST(OutputFile, OneRunAtATimeWritesAFile) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "replacing a file" : "making a file");
    TempFolder folder;
    WriteFile(folder.File("in"), "a\n");
    if (existed)
      WriteFile(folder.File("out"), "old");
    const InputFile input = InputFile::Open(folder.File("in"));
    OutputFile first = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, input);
    WriteText(first, "first\n");

    for (const OutputKinds kinds : {OutputKinds::Any, OutputKinds::OrdinaryFilesOnly}) {
      EXPECT_EQ(KindOfFailure([&] {
                  OutputFile::Create(folder.File("out"), ExistingOutput::Replace, input, kinds);
                }),
                FilterErrorKind::OutputBusy);
    }
    EXPECT_EQ(ReadFile(folder.File("out")), "first\n");

    first.Close();
    OutputFile second = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, input);
    WriteText(second, "second\n");
    second.Close();
    EXPECT_EQ(ReadFile(folder.File("out")), "second\n");
  }
}

// Another program's lock on the file counts the same as a run's.
TEST(OutputFile, AFileLockedByAnotherProgramIsBusy) {
  TempFolder folder;
  WriteFile(folder.File("in"), "a\n");
  WriteFile(folder.File("out"), "theirs");
  const int theirs = ::open(folder.File("out").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(theirs, 0);
  ASSERT_EQ(::flock(theirs, LOCK_EX), 0);
  const InputFile input = InputFile::Open(folder.File("in"));
  EXPECT_EQ(KindOfFailure(
                [&] { OutputFile::Create(folder.File("out"), ExistingOutput::Replace, input); }),
            FilterErrorKind::OutputBusy);
  ::close(theirs);
  EXPECT_EQ(ReadFile(folder.File("out")), "theirs");
}

// A symbolic link that leads nowhere, however it leads there: the file is made at its end, and a
// failed run removes that file and keeps the links.
TEST(OutputFile, LinksThatLeadNowhereMakeTheFileAtTheirEnd) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string made;
  };
  const Case cases[] = {
      {"a target beside the link", {{"out", "target"}}, "target"},
      {"a relative target in another folder", {{"sub/out", "../other/target"}}, "other/target"},
      {"a link to a link", {{"out", "middle"}, {"middle", "other/target"}}, "other/target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteFile(folder.File("in"), "a\n");
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(folder.File("other").c_str(), 0777), 0);
    for (const auto& [name, target] : c.links)
      ASSERT_EQ(::symlink(target.c_str(), folder.File(name).c_str()), 0);
    const std::string path = folder.File(c.links.front().first);
    const InputFile input = InputFile::Open(folder.File("in"));
    {
      OutputFile output = OutputFile::Create(path, ExistingOutput::Replace, input);
      EXPECT_TRUE(output.Created());
      WriteText(output, "made\n");
      EXPECT_EQ(ReadFile(folder.File(c.made)), "made\n");
    }
    EXPECT_FALSE(Exists(folder.File(c.made)));
    for (const auto& link : c.links) {
      struct stat info {};
      EXPECT_EQ(::lstat(folder.File(link.first).c_str(), &info), 0) << link.first;
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << link.first;
    }
  }
}

// In a folder that everyone may write and only owners may clear, a link that someone else put
// there is not followed, as the system itself refuses to: no one can choose where a run's output
// is made.
TEST(OutputFile, AStrangersLinkInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "giving a link to another user takes root";
  TempFolder folder;
  WriteFile(folder.File("in"), "a\n");
  ASSERT_EQ(::mkdir(folder.File("shared").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folder.File("shared").c_str(), 01777), 0);
  ASSERT_EQ(::symlink("../chosen", folder.File("shared/out").c_str()), 0);
  ASSERT_EQ(::lchown(folder.File("shared/out").c_str(), testing::kNobody, testing::kNobody), 0);
  const InputFile input = InputFile::Open(folder.File("in"));
  try {
    OutputFile::Create(folder.File("shared/out"), ExistingOutput::Replace, input);
    ADD_FAILURE() << "the link was followed";
  } catch (const FilterError& error) {
    EXPECT_EQ(error.SystemError(), EACCES);
  }
  EXPECT_FALSE(Exists(folder.File("chosen")));
}

// An interruption removes the file a run made while the run is writing it, and nothing else:
// not a finished result, not a file the person agreed to replace, not one that took the name.
TEST(OutputFile, AnInterruptionRemovesOnlyTheFileARunIsMaking) {
  struct Case {
    const char* what;
    bool existed;
    std::function<void(OutputFile&, const TempFolder&)> before;
    std::string left;  // what "out" holds afterwards; empty when nothing stands there
  };
  const Case cases[] = {
      {"made and unfinished", false, [](OutputFile&, const TempFolder&) {}, ""},
      {"made and finished", false, [](OutputFile& output, const TempFolder&) { output.Close(); },
       "written\n"},
      {"replaced", true, [](OutputFile&, const TempFolder&) {}, "written\n"},
      {"made, then renamed and its name taken", false,
       [](OutputFile&, const TempFolder& folder) {
         ASSERT_EQ(::rename(folder.File("out").c_str(), folder.File("moved").c_str()), 0);
         WriteFile(folder.File("out"), "someone else's");
       },
       "someone else's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteFile(folder.File("in"), "a\n");
    if (c.existed)
      WriteFile(folder.File("out"), "old");
    const InputFile input = InputFile::Open(folder.File("in"));
    OutputFile output = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, input);
    WriteText(output, "written\n");
    c.before(output, folder);
    platform::RemoveUnfinishedFiles();
    EXPECT_EQ(Exists(folder.File("out")), !c.left.empty());
    if (!c.left.empty()) {
      EXPECT_EQ(ReadFile(folder.File("out")), c.left);
    }
  }
}

}  // namespace
}  // namespace sievix::filter
