#include "cli/interruption.h"

#include "platform/posix/unfinished_files.h"

#include <array>
#include <atomic>
#include <cassert>
#include <csignal>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace sievix::cli {

namespace {

// The signals that end a run as an interruption. SIGKILL cannot be caught.
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2};

// What an interruption writes on standard error: the text before the bytes read, the text
// between them and the elapsed seconds, and the rest. A line alone has only the first.
struct Told {
  std::string beforeBytes;
  std::string beforeSeconds;
  std::string rest;
  bool counts = false;  // whether the bytes and the seconds go in
};

// Every Told ever made stays, reachable and whole, however the process ends: the handler may be
// reading an older one while a newer one is made. The run makes two at most.
constexpr std::size_t kMostTold = 4;
std::array<const Told*, kMostTold> allTold{};
std::size_t toldCount = 0;
const Told kOneLine{"sievix-cli: interrupted\n", {}, {}, false};
std::atomic<const Told*> told{&kOneLine};
static_assert(std::atomic<const Told*>::is_always_lock_free);

std::atomic<std::uint64_t> bytesRead{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
// When the run started, on the clock steady_clock reads (CLOCK_MONOTONIC), in nanoseconds.
std::atomic<std::int64_t> startedNanoseconds{0};

void WriteAll(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0)
      return;  // nothing more can be told
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The digits of value, with at least width of them; safe in a signal handler.
std::string_view Digits(std::uint64_t value, std::array<char, 24>& room, int width = 1) noexcept {
  std::size_t at = room.size();
  do {
    room[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
    --width;
  } while (value > 0 || width > 0);
  return {room.data() + at, room.size() - at};
}

void WriteCounts() noexcept {
  std::array<char, 24> room{};
  WriteAll(Digits(bytesRead.load(std::memory_order_relaxed), room));
}

// The seconds since the run started, to the microsecond.
void WriteSeconds() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t nanoseconds = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec -
                                   startedNanoseconds.load(std::memory_order_relaxed);
  const auto microseconds = static_cast<std::uint64_t>(nanoseconds > 0 ? nanoseconds / 1000 : 0);
  std::array<char, 24> room{};
  WriteAll(Digits(microseconds / 1'000'000, room));
  WriteAll(".");
  WriteAll(Digits(microseconds % 1'000'000, room, 6));
}

extern "C" void OnInterrupt(int signalNumber) {
  // The run has settled its own outcome: it ends as it would have without the signal.
  if (!platform::SettleAsInterrupted())
    return;
  platform::RemoveUnfinishedFiles();
  const Told& message = *told.load(std::memory_order_acquire);
  WriteAll(message.beforeBytes);
  if (message.counts) {
    WriteCounts();
    WriteAll(message.beforeSeconds);
    WriteSeconds();
    WriteAll(message.rest);
  }
  ::_exit(128 + signalNumber);
}

}  // namespace

void HandleInterruptions() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // A handler that changes nothing returns: the run's last writes go on as if it had not come.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kInterruptions) {
    struct sigaction inherited {};
    if (::sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void TellInterruptionsAsJson(const RunReport& report,
                             std::chrono::steady_clock::time_point started) {
  startedNanoseconds.store(
      std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count(),
      std::memory_order_relaxed);
  std::array<std::string, 3> pieces = InterruptedSummaryJson(report);
  assert(toldCount < kMostTold);
  if (toldCount == kMostTold)
    return;
  // Released, never freed: the handler may read it whenever a signal comes.
  const Told* made = std::make_unique<Told>(Told{std::move(pieces[0]), std::move(pieces[1]),
                                                 std::move(pieces[2]), true})
                         .release();
  allTold[toldCount++] = made;
  told.store(made, std::memory_order_release);
}

void NoteBytesRead(std::uint64_t count) noexcept {
  bytesRead.store(count, std::memory_order_relaxed);
}

}  // namespace sievix::cli
