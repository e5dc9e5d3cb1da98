#include "platform/posix/mapped_memory.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace sievix::platform {

namespace {

// One guarded mapping. The handler reads it on whatever thread faulted, perhaps while another
// thread is taking or freeing it: the state says whether the rest may be read, and only
// lock-free atomics can say that to a handler.
struct Guard {
  enum State : int { Free, Changing, Armed };
  std::atomic<int> state{Free};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // a page boundary
  std::atomic<bool> cutShort{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// A run maps one input at a time; the rest is room for runs side by side and for tests.
constexpr int kGuards = 16;
Guard guards[kGuards];

const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
// The system's huge page: a mapping of one is one entry in the processor's page tables.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
struct sigaction previousAction {};
bool handlerInstalled = false;
std::once_flag installing;

std::uintptr_t PageFloor(std::uintptr_t address) {
  return address & ~(pageSize - 1);
}

std::size_t PageCeil(std::size_t size) {
  return (size + pageSize - 1) & ~(pageSize - 1);
}

// A page that the file no longer has (it was cut short) or that could not be read: in a guarded
// mapping, the rest of the mapping from that page on becomes zeros and the reading goes on, for
// its owner to see CutShort() before anything it read is used. Anything else is not ours.
extern "C" void OnBusError(int signalNumber, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Guard& guard : guards) {
    if (guard.state.load(std::memory_order_acquire) != Guard::Armed)
      continue;
    const std::uintptr_t end = guard.end.load(std::memory_order_relaxed);
    if (address < guard.begin.load(std::memory_order_relaxed) || address >= end)
      continue;
    char* const page = static_cast<char*>(info->si_addr) - (address - PageFloor(address));
    // mmap is a plain system call here, safe in a handler though POSIX does not list it.
    if (::mmap(page, end - PageFloor(address), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
               -1, 0) != MAP_FAILED) {
      guard.cutShort.store(true, std::memory_order_relaxed);
      return;
    }
    break;
  }
  if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
    previousAction.sa_sigaction(signalNumber, info, context);
    return;
  }
  if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(signalNumber);
    return;
  }
  // The fault comes again as the handler returns, and now ends the process as it would have.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
}

void InstallHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  handlerInstalled = ::sigaction(SIGBUS, &action, &previousAction) == 0;
}

// Whether every page of [from, from + size) (size > 0) of the file open on descriptor is in the
// page cache, as the system counts it (cachestat, Linux 6.5 on): one step for each piece of the
// cache, where mincore takes one for each page. Nothing where the system cannot tell: an older
// kernel, or a file this process may not write to (mincore then takes every page as there).
std::optional<bool> AllCached(int descriptor, std::size_t from, std::size_t size) {
#ifdef __linux__
#ifdef SYS_cachestat
  constexpr long kCachestat = SYS_cachestat;
#else
  constexpr long kCachestat = 451;  // newer than the C library's headers; one number everywhere
#endif
  struct Range {
    std::uint64_t offset, length;
  } range{from, size};
  struct Counts {
    std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
  } counts{};
  if (::syscall(kCachestat, descriptor, &range, &counts, 0) != 0)
    return std::nullopt;
  // The pages the range touches.
  const std::uint64_t pages = (from + size - 1) / pageSize - from / pageSize + 1;
  return counts.cached >= pages;
#else
  return std::nullopt;
#endif
}

}  // namespace

std::optional<FileMapping> FileMapping::Map(int descriptor, std::size_t size) {
  std::call_once(installing, InstallHandler);
  if (!handlerInstalled || size == 0)
    return std::nullopt;
  for (int index = 0; index < kGuards; ++index) {
    Guard& guard = guards[index];
    int expected = Guard::Free;
    if (!guard.state.compare_exchange_strong(expected, Guard::Changing))
      continue;
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    if (data == MAP_FAILED) {
      guard.state.store(Guard::Free, std::memory_order_release);
      return std::nullopt;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    guard.begin.store(begin, std::memory_order_relaxed);
    guard.end.store(begin + PageCeil(size), std::memory_order_relaxed);
    guard.cutShort.store(false, std::memory_order_relaxed);
    guard.state.store(Guard::Armed, std::memory_order_release);
    return FileMapping(descriptor, static_cast<char*>(data), size, index);
  }
  return std::nullopt;
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : descriptor_(other.descriptor_),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      guard_(std::exchange(other.guard_, -1)),
      released_(other.released_) {}

FileMapping::~FileMapping() {
  if (data_ == nullptr)
    return;
  guards[guard_].state.store(Guard::Free, std::memory_order_release);
  ::munmap(data_ + released_, PageCeil(size_) - released_);
}

bool FileMapping::Resident(std::size_t from, std::size_t size) const {
  from = std::min(from, size_);
  size = std::min(size, size_ - from);
  if (size == 0)
    return true;
  if (const std::optional<bool> cached = AllCached(descriptor_, from, size))
    return *cached;
  return ResidentByPages(from, size);
}

bool FileMapping::ResidentByPages(std::size_t from, std::size_t size) const {
  from = std::min(from, size_);
  size = std::min(size, size_ - from);
  // The mapping starts on a page: offsets in it round as addresses do.
  const std::size_t end = PageCeil(from + size);
  unsigned char pages[1024];
  for (std::size_t at = PageFloor(from); at < end;) {
    const std::size_t count = std::min<std::size_t>(sizeof pages, (end - at) / pageSize);
    if (::mincore(data_ + at, count * pageSize, pages) != 0)
      return false;
    for (std::size_t page = 0; page < count; ++page) {
      if ((pages[page] & 1) == 0)
        return false;
    }
    at += count * pageSize;
  }
  return true;
}

void FileMapping::Populate(std::size_t from, std::size_t size) const {
  from = std::min(from, size_);
  size = std::min(size, size_ - from);
  const std::size_t first = PageFloor(from);
  const std::size_t end = PageCeil(from + size);
  if (first < end)
    (void)::madvise(data_ + first, end - first, MADV_POPULATE_READ);
}

void FileMapping::Release(std::size_t offset) {
  // Whole huge pages only: a part of one would leave the rest mapped a small page at a time.
  const std::size_t upTo = std::min(offset, size_) & ~(kHugePage - 1);
  if (upTo <= released_)
    return;
  ::munmap(data_ + released_, upTo - released_);
  released_ = upTo;
}

bool FileMapping::CutShort() const {
  return guards[guard_].cutShort.load(std::memory_order_relaxed);
}

GrowingBuffer::GrowingBuffer(std::size_t capacity) {
  capacity = PageCeil(std::max<std::size_t>(capacity, 1));
  void* data =
      ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED)
    throw std::bad_alloc();
  data_ = static_cast<char*>(data);
  capacity_ = capacity;
}

GrowingBuffer::GrowingBuffer(GrowingBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

GrowingBuffer::~GrowingBuffer() {
  if (data_ != nullptr)
    ::munmap(data_, capacity_);
}

void GrowingBuffer::Grow(std::size_t capacity) {
  if (capacity <= capacity_)
    return;
  if (capacity > SIZE_MAX - pageSize)
    throw std::bad_alloc();
  capacity = PageCeil(capacity);
  void* data = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (data == MAP_FAILED)
    throw std::bad_alloc();
  data_ = static_cast<char*>(data);
  capacity_ = capacity;
}

void GrowingBuffer::Populate(std::size_t from, std::size_t size) {
  from = PageFloor(std::min(from, capacity_));
  const std::size_t end = PageFloor(std::min(capacity_, from + size + pageSize - 1));
  if (from < end)
    (void)::madvise(data_ + from, end - from, MADV_POPULATE_WRITE);
}

}  // namespace sievix::platform
