#include "platform/posix/unfinished_files.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sievix::platform {

namespace {

// A place on the list. A signal handler reads it while the thread it interrupted may be in the
// middle of changing it: the state says whether the rest may be read, and only a lock-free atomic
// can say that to a handler.
struct Slot {
  enum State : int { Free, Changing, Listed };
  std::atomic<int> state{Free};
  int folder = -1;
  dev_t device = 0;
  ino_t inode = 0;
  char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

// A run makes one output at a time; the rest is room for tests and for files made side by side.
constexpr int kSlots = 16;
Slot slots[kSlots];

// How the program ends, once settled.
enum Outcome : int { Open, Interrupted, OwnOutcome };
std::atomic<int> outcome{Open};

}  // namespace

void RemoveIfSameFile(int folder, const char* name, dev_t device, ino_t inode) noexcept {
  struct stat info {};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == device &&
      info.st_ino == inode) {
    ::unlinkat(folder, name, 0);
  }
}

UnfinishedFile::UnfinishedFile(int folder, std::string_view name, dev_t device,
                               ino_t inode) noexcept {
  if (name.empty() || name.size() > NAME_MAX)
    return;
  for (int index = 0; index < kSlots; ++index) {
    Slot& slot = slots[index];
    int expected = Slot::Free;
    if (!slot.state.compare_exchange_strong(expected, Slot::Changing))
      continue;
    slot.folder = folder;
    slot.device = device;
    slot.inode = inode;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    slot.state.store(Slot::Listed, std::memory_order_release);
    slot_ = index;
    return;
  }
}

UnfinishedFile::UnfinishedFile(UnfinishedFile&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

UnfinishedFile& UnfinishedFile::operator=(UnfinishedFile&& other) noexcept {
  if (this != &other) {
    Forget();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void UnfinishedFile::Finish() noexcept {
  SettleOutcome();
  Forget();
}

void UnfinishedFile::Forget() noexcept {
  if (slot_ < 0)
    return;
  slots[std::exchange(slot_, -1)].state.store(Slot::Free, std::memory_order_release);
}

void RemoveUnfinishedFiles() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == Slot::Listed)
      RemoveIfSameFile(slot.folder, slot.name, slot.device, slot.inode);
  }
}

bool SettleAsInterrupted() noexcept {
  int expected = Open;
  return outcome.compare_exchange_strong(expected, Interrupted);
}

void SettleOutcome() noexcept {
  int expected = Open;
  if (outcome.compare_exchange_strong(expected, OwnOutcome) || expected == OwnOutcome)
    return;
  // The handler on another thread ends the process; nothing of this thread's may be told.
  for (;;)
    ::pause();
}

AsynchronousSignalsHeld::AsynchronousSignalsHeld() noexcept {
  sigset_t held;
  sigfillset(&held);
  // A fault of the thread's own cannot wait: held back, it would end the process at once.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
    sigdelset(&held, fault);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

AsynchronousSignalsHeld::~AsynchronousSignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace sievix::platform
