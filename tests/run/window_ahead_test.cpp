// The windows of a mapped file made ready on a second thread: each tells what making it ready on
// the reader's own thread would, whether it was asked for ahead, asked for and not taken, or
// never asked for.

#include "run/window_ahead.h"

#include "platform/posix/mapped_memory.h"
#include "platform/posix/unique_fd.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace sievix::filter {
namespace {

constexpr std::size_t kWindow = std::size_t{1} << 20;

TEST(WindowAhead, TellsWhatTheReaderWouldFindItself) {
  testing::TempFolder folder;
  testing::WriteFile(folder.File("in"), std::string(3 * kWindow + 100, 'x'));
  const platform::UniqueFd file(::open(folder.File("in").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file.Valid());
  const std::optional<platform::FileMapping> mapping =
      platform::FileMapping::Map(file.Get(), 3 * kWindow + 100);
  ASSERT_TRUE(mapping);
  std::unique_ptr<WindowAhead> ahead = WindowAhead::Start(*mapping);
  if (!ahead)
    GTEST_SKIP() << "a single core: the reader makes its windows ready itself";
  const bool resident = MakeReady(*mapping, 0, kWindow);
  EXPECT_EQ(ahead->Ready(0, kWindow), resident);  // never asked for
  ahead->Ask(kWindow, kWindow);
  EXPECT_EQ(ahead->Ready(kWindow, kWindow), MakeReady(*mapping, kWindow, kWindow));
  ahead->Ask(2 * kWindow, kWindow);
  ahead->Ask(3 * kWindow, 100);  // in place of the one before, unless that one was begun
  EXPECT_EQ(ahead->Ready(3 * kWindow, 100), MakeReady(*mapping, 3 * kWindow, 100));
  ahead->Ask(0, kWindow);  // not taken: it goes with the thread
  ahead.reset();
}

// Pages out of memory are said to be so, asked for ahead or not.
TEST(WindowAhead, TellsOfPagesOutOfMemory) {
  // On a disk, where the pages of a file can be dropped: the tests' own folder may be in memory.
  std::string path = "/var/tmp/sievix-window-ahead-XXXXXX";
  const int made = ::mkstemp(path.data());
  if (made < 0)
    GTEST_SKIP() << "no folder on a disk to write to";
  ::close(made);
  testing::WriteFile(path, std::string(2 * kWindow, 'x'));
  const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ::unlink(path.c_str());
  ASSERT_TRUE(file.Valid());
  ASSERT_EQ(::fdatasync(file.Get()), 0);
  ASSERT_EQ(::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_DONTNEED), 0);
  const std::optional<platform::FileMapping> mapping =
      platform::FileMapping::Map(file.Get(), 2 * kWindow);
  ASSERT_TRUE(mapping);
  if (mapping->Resident(0, 2 * kWindow))
    GTEST_SKIP() << "this file system keeps the pages of its files in memory";
  std::unique_ptr<WindowAhead> ahead = WindowAhead::Start(*mapping);
  if (!ahead)
    GTEST_SKIP() << "a single core: the reader makes its windows ready itself";
  EXPECT_FALSE(ahead->Ready(0, kWindow));
  ahead->Ask(kWindow, kWindow);
  EXPECT_FALSE(ahead->Ready(kWindow, kWindow));
}

}  // namespace
}  // namespace sievix::filter
