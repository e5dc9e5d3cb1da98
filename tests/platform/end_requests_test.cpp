// Requests to end the program, from signals, in a child process of their own: the handlers are
// the process's for good.

#include "platform/posix/end_requests.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>

namespace sievix::platform {
namespace {

bool Readable(int descriptor) {
  pollfd watched{descriptor, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1;
}

// Each signal becomes a request on the pipe and the program lives on; one that was ignored when
// the program started (nohup) stays ignored.
TEST(EndRequestsDeathTest, SignalsBecomeRequestsUnlessIgnoredAtStart) {
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        const int descriptor = WatchEndRequests();
        if (descriptor < 0 || Readable(descriptor) || TakeEndRequests())
          std::_Exit(1);
        ::raise(SIGHUP);
        if (Readable(descriptor) || TakeEndRequests())
          std::_Exit(2);
        for (int signalNumber : {SIGTERM, SIGINT}) {
          ::raise(signalNumber);
          ::raise(signalNumber);
          if (!Readable(descriptor) || !TakeEndRequests() || Readable(descriptor))
            std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sievix::platform
