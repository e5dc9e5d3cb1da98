/*
 * Makes windows of a mapped file ready on a worker thread. Ask leaves at most one pending window;
 * Work takes it, checks residency and populates it with the lock released, then records the result
 * as done. Ready withdraws its window if still pending, waits while it is in hand, and uses a
 * recorded result or does the work itself.
 */
#include "run/window_ahead.h"

#include "run/parallel_run.h"

#include <system_error>

namespace sievix::filter {

bool MakeReady(const platform::FileMapping& mapping, std::size_t from, std::size_t size) {
  const bool resident = mapping.Resident(from, size);
  if (resident)
    mapping.Populate(from, size);  // at once, not fault by fault
  return resident;
}

std::unique_ptr<WindowAhead> WindowAhead::Start(const platform::FileMapping& mapping) {
  // With one core, or a thread that cannot start, no helper exists and the reader calls MakeReady
  // itself.
  if (CoresAvailable() < 2)
    return nullptr;
  std::unique_ptr<WindowAhead> ahead(new WindowAhead(mapping));
  try {
    ahead->thread_ = std::thread([raw = ahead.get()] { raw->Work(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return ahead;
}

WindowAhead::WindowAhead(const platform::FileMapping& mapping) : mapping_(mapping) {}

WindowAhead::~WindowAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WindowAhead::Ask(std::size_t from, std::size_t size) {
  {
    const std::lock_guard lock(mutex_);
    asked_ = Window{from, size};
  }
  changed_.notify_all();
}

bool WindowAhead::Ready(std::size_t from, std::size_t size) {
  const Window window{from, size};
  std::unique_lock lock(mutex_);
  if (asked_ == window)
    asked_.reset();  // not begun: made ready here rather than waited for
  // Waits only while the worker holds this very window; a done result for any other window is
  // passed over and the work is done here.
  changed_.wait(lock, [&] { return working_ != window; });
  if (done_ == window) {
    done_.reset();
    return doneResident_;
  }
  lock.unlock();
  return MakeReady(mapping_, from, size);
}

void WindowAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || asked_; });
    if (stop_)
      return;
    const Window window = *asked_;
    working_ = window;
    asked_.reset();
    lock.unlock();
    const bool resident = MakeReady(mapping_, window.from, window.size);
    lock.lock();
    done_ = window;
    doneResident_ = resident;
    working_.reset();
    changed_.notify_all();
  }
}

}  // namespace sievix::filter
