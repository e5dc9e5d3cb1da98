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
