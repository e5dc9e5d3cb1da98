#pragma once
// The windows of a mapped file made ready on a thread of its own, one ahead of the reader: the
// thread asks whether the next window's pages are in memory and, where they are, maps them all,
// so that the second core takes the cost of mapping a file held in small pages while the first
// searches the window before (as a pipeline of two programs shares its work between two cores).

#include "platform/posix/mapped_memory.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace sievix::filter {

class WindowAhead {
 public:
  // Nothing where the process may use one core only, or the system starts no thread: the reader
  // then makes each window ready itself. The mapping must outlive it.
  static std::unique_ptr<WindowAhead> Start(const platform::FileMapping& mapping);
  ~WindowAhead();  // waits for the window in hand
  WindowAhead(const WindowAhead&) = delete;
  WindowAhead& operator=(const WindowAhead&) = delete;

  // Makes [from, from + size) ready next, in place of a window asked before and not yet begun.
  void Ask(std::size_t from, std::size_t size);

  // Whether the pages of [from, from + size) are in memory, and if so mapped: as the thread found
  // when it was asked for this window (waiting for it to finish), else found now.
  bool Ready(std::size_t from, std::size_t size);

 private:
  struct Window {
    std::size_t from;
    std::size_t size;
    bool operator==(const Window&) const = default;
  };

  explicit WindowAhead(const platform::FileMapping& mapping);
  void Work();

  const platform::FileMapping& mapping_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Window> asked_;    // not yet begun
  std::optional<Window> working_;  // in hand
  std::optional<Window> done_;
  bool doneResident_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// Whether the window's pages are in memory, and if so maps them now.
bool MakeReady(const platform::FileMapping& mapping, std::size_t from, std::size_t size);

}  // namespace sievix::filter
