#include "platform/posix/end_requests.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sievix::platform {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Both ends of the pipe, set once before any handler is installed.
int requestPipe[2] = {-1, -1};

extern "C" void OnEndRequest(int /*signalNumber*/) {
  const int saved = errno;
  // A full pipe holds a request already.
  const char request = 1;
  [[maybe_unused]] const auto ignored = ::write(requestPipe[1], &request, 1);
  errno = saved;
}

}  // namespace

int WatchEndRequests() {
  if (requestPipe[0] >= 0)
    return requestPipe[0];
  if (::pipe2(requestPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    requestPipe[0] = requestPipe[1] = -1;
    return -1;
  }
  struct sigaction action {};
  action.sa_handler = OnEndRequest;
  sigemptyset(&action.sa_mask);
  // Whatever the request interrupts goes on; the event loop deals with it in its turn.
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kEndSignals) {
    struct sigaction inherited {};
    if (::sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
  return requestPipe[0];
}

bool TakeEndRequests() {
  bool any = false;
  char taken[64];
  for (;;) {
    const ssize_t count = ::read(requestPipe[0], taken, sizeof taken);
    if (count > 0) {
      any = true;
      continue;
    }
    if (count < 0 && errno == EINTR)
      continue;
    return any;
  }
}

}  // namespace sievix::platform
