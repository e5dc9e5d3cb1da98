/*
 * Checks SuggestOutputName against one table. Everything after the first dot of the last path
 * component becomes "new", and a component with no dot becomes "newfile". The table runs twice:
 * once with backslash as the separator, and once with the default separator after backslashes are
 * swapped for slashes.
 */
#include "ui/output_name.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sievix::ui {
namespace {

struct NameCase {
  std::string input;
  std::string suggestion;
  // 3 matches the length of "new", and 7 matches the length of "newfile".
  int selectCount;
};

// Written with backslashes; each case holds with '/' as well once the separators are swapped.
const NameCase kCases[] = {
    {R"(C:\data\report.txt)", R"(C:\data\report.new)", 3},
    {R"(C:\data\archive.tar.gz)", R"(C:\data\archive.new)", 3},
    {R"(C:\data\name.)", R"(C:\data\name.new)", 3},
    {R"(C:\data\.profile)", R"(C:\data\.new)", 3},
    {R"(C:\my.files\README)", R"(C:\my.files\newfile)", 7},
    {"readme.txt", "readme.new", 3},
    {"README", "newfile", 7},
};

std::string WithSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

TEST(SuggestOutputName, WindowsPathsWithBackslash) {
  for (const NameCase& c : kCases) {
    const SuggestedOutputName name = SuggestOutputName(c.input, '\\');
    EXPECT_EQ(name.suggestion, c.suggestion) << c.input;
    EXPECT_EQ(name.selectCount, c.selectCount) << c.input;
  }
}

TEST(SuggestOutputName, SamePathsWithSlashByDefault) {
  for (const NameCase& c : kCases) {
    const SuggestedOutputName name = SuggestOutputName(WithSlashes(c.input));
    EXPECT_EQ(name.suggestion, WithSlashes(c.suggestion)) << c.input;
    EXPECT_EQ(name.selectCount, c.selectCount) << c.input;
  }
}

// With the default '/' separator, the last component is "a\b.c\report", so its first dot starts
// the part that is replaced.
TEST(SuggestOutputName, OtherSeparatorIsPartOfTheName) {
  // A backslash is an ordinary character in a Linux file name.
  EXPECT_EQ(SuggestOutputName(R"(/tmp/a\b.c\report)").suggestion, R"(/tmp/a\b.new)");
}

}  // namespace
}  // namespace sievix::ui
