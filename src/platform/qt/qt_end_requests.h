#pragma once
// Requests to end the program (SIGTERM, SIGHUP, SIGINT; see platform/posix/end_requests.h) as
// events of the Qt event loop.

#include <QObject>

#include <functional>

namespace sievix::platform {

class QtEndRequests : public QObject {
 public:
  // Starts watching; needs the application object. Requests that come before OnRequest is given
  // are remembered.
  explicit QtEndRequests(QObject* parent = nullptr);

  // What a request does, called from the event loop. A request that came before is answered
  // once the event loop runs.
  void OnRequest(std::function<void()> action);

 private:
  void Take();

  std::function<void()> action_;
  bool requested_ = false;
};

}  // namespace sievix::platform
