#include "platform/posix/mapped_memory.h"

#include "platform/posix/unique_fd.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace sievix::platform {
namespace {

constexpr std::size_t kPage = 4096;

// A file of pages, each filled with a letter of its own.
std::string Pages(std::size_t count) {
  std::string bytes;
  for (std::size_t page = 0; page < count; ++page)
    bytes += std::string(kPage, static_cast<char>('a' + page % 26));
  return bytes;
}

TEST(FileMapping, HoldsTheFilesBytes) {
  testing::TempFolder folder;
  const std::string bytes = Pages(5) + "tail";
  testing::WriteFile(folder.File("f"), bytes);
  UniqueFd file(::open(folder.File("f").c_str(), O_RDONLY | O_CLOEXEC));
  std::optional<FileMapping> mapping = FileMapping::Map(file.Get(), bytes.size());
  ASSERT_TRUE(mapping);
  ASSERT_EQ(mapping->Size(), bytes.size());
  // Just written, the pages are in memory.
  EXPECT_TRUE(mapping->Resident(0, bytes.size()));
  mapping->Populate(kPage, 2 * kPage);
  EXPECT_EQ(std::string(mapping->Data(), mapping->Size()), bytes);
  // What was given back is no longer mapped; the rest reads as before.
  mapping->Release(2 * kPage + 10);
  EXPECT_EQ(std::string(mapping->Data() + 2 * kPage, 3 * kPage + 4), bytes.substr(2 * kPage));
  EXPECT_FALSE(mapping->CutShort());
}

// Whether a stretch of the file is in memory, as the system counts the file's cached pages and as
// the mapping's page tables tell, for a file just written, after its pages were dropped, and
// after part of it was read back.
TEST(FileMapping, TellsWhichPagesAreInMemory) {
  // On a disk, where the pages of a file can be dropped: the tests' own folder may be in memory.
  std::string path = "/var/tmp/sievix-resident-XXXXXX";
  const int made = ::mkstemp(path.data());
  if (made < 0)
    GTEST_SKIP() << "no folder on a disk to write to";
  UniqueFd written(made);
  const std::string bytes = Pages(64);
  ASSERT_EQ(::write(written.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ::unlink(path.c_str());
  std::optional<FileMapping> mapping = FileMapping::Map(file.Get(), bytes.size());
  ASSERT_TRUE(mapping);
  const auto expectResident = [&](std::size_t from, std::size_t size, bool resident) {
    EXPECT_EQ(mapping->Resident(from, size), resident) << from << " + " << size;
    EXPECT_EQ(mapping->ResidentByPages(from, size), resident) << from << " + " << size;
  };
  expectResident(0, bytes.size(), true);
  ASSERT_EQ(::fdatasync(file.Get()), 0);
  ASSERT_EQ(::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_DONTNEED), 0);
  if (mapping->ResidentByPages(0, kPage))
    GTEST_SKIP() << "this file system keeps the pages of a file in memory";
  expectResident(0, bytes.size(), false);
  // Pages 8 to 11 read back, and only they (no read ahead).
  ASSERT_EQ(::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_RANDOM), 0);
  std::string page(kPage, '\0');
  for (std::size_t at = 8; at < 12; ++at)
    ASSERT_EQ(::pread(file.Get(), page.data(), kPage, static_cast<off_t>(at * kPage)),
              static_cast<ssize_t>(kPage));
  expectResident(8 * kPage, 4 * kPage, true);
  expectResident(8 * kPage + 100, 3 * kPage, true);  // parts of pages count as the pages
  expectResident(7 * kPage, 2 * kPage, false);
  expectResident(11 * kPage + 100, kPage, false);
  expectResident(0, bytes.size(), false);
}

// A file cut short under its mapping: the pages it no longer has read as zeros instead of ending
// the process, and the mapping tells. On another thread too, and in the other of two mappings.
TEST(FileMapping, AFileCutShortReadsAsZerosAndSaysSo) {
  for (const bool otherThread : {false, true}) {
    testing::TempFolder folder;
    const std::string bytes = Pages(8);
    testing::WriteFile(folder.File("cut"), bytes);
    testing::WriteFile(folder.File("whole"), bytes);
    UniqueFd cut(::open(folder.File("cut").c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd whole(::open(folder.File("whole").c_str(), O_RDONLY | O_CLOEXEC));
    std::optional<FileMapping> cutMapping = FileMapping::Map(cut.Get(), bytes.size());
    std::optional<FileMapping> wholeMapping = FileMapping::Map(whole.Get(), bytes.size());
    ASSERT_TRUE(cutMapping && wholeMapping);
    EXPECT_EQ(cutMapping->Data()[0], 'a');  // mapped before the cut
    ASSERT_EQ(::truncate(folder.File("cut").c_str(), 3 * kPage + 100), 0);
    std::string seen;
    const auto read = [&] { seen.assign(cutMapping->Data(), bytes.size()); };
    if (otherThread)
      std::thread(read).join();
    else
      read();
    EXPECT_EQ(seen.substr(0, 3 * kPage + 100), bytes.substr(0, 3 * kPage + 100));
    EXPECT_EQ(seen.substr(3 * kPage + 100), std::string(5 * kPage - 100, '\0'));
    EXPECT_TRUE(cutMapping->CutShort());
    EXPECT_EQ(std::string(wholeMapping->Data(), bytes.size()), bytes);
    EXPECT_FALSE(wholeMapping->CutShort());
  }
}

// A fault outside every guarded mapping is none of the guard's business: it ends the process as
// it would have.
TEST(FileMappingDeathTest, AFaultElsewhereStillEndsTheProcess) {
  testing::TempFolder folder;
  testing::WriteFile(folder.File("f"), Pages(4));
  UniqueFd file(::open(folder.File("f").c_str(), O_RDONLY | O_CLOEXEC));
  std::optional<FileMapping> guarded = FileMapping::Map(file.Get(), 4 * kPage);
  ASSERT_TRUE(guarded);
  EXPECT_DEATH(
      {
        void* unguarded = ::mmap(nullptr, 4 * kPage, PROT_READ, MAP_SHARED, file.Get(), 0);
        if (unguarded == MAP_FAILED || ::ftruncate(::open(folder.File("f").c_str(), O_WRONLY), 0))
          std::_Exit(0);
        // Reaching the end means the read went through: no death.
        [[maybe_unused]] const char byte = static_cast<volatile const char*>(unguarded)[2 * kPage];
        std::_Exit(0);
      },
      "");
}

TEST(GrowingBuffer, KeepsWhatItHoldsAsItGrows) {
  GrowingBuffer buffer(100);
  EXPECT_GE(buffer.Capacity(), 100U);
  std::string written;
  for (std::size_t capacity : {std::size_t{5000}, std::size_t{3} << 20, std::size_t{9} << 20}) {
    const std::size_t from = written.size();
    for (std::size_t i = from; i < buffer.Capacity(); ++i)
      written += static_cast<char>('a' + i * 7 % 26);
    std::copy(written.begin() + static_cast<std::ptrdiff_t>(from), written.end(),
              buffer.Data() + from);
    buffer.Grow(capacity);
    EXPECT_GE(buffer.Capacity(), capacity);
    ASSERT_EQ(std::string(buffer.Data(), written.size()), written);
  }
  buffer.Grow(10);  // never smaller
  EXPECT_GE(buffer.Capacity(), std::size_t{9} << 20);
}

}  // namespace
}  // namespace sievix::platform
