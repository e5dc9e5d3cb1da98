#pragma once
// Requests to end the program (SIGTERM, SIGHUP, SIGINT; see platform/posix/end_requests.h) as
// events of the Qt event loop.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace sievix::platform {

class QtEndRequests : public QObject {
 public:
  // Starts watching; needs the application object. Requests that come before OnRequest is given
  // are remembered.
  explicit QtEndRequests(QObject* parent = nullptr);

  // What a request does, called from the event loop. A request that came before is answered
  // once the event loop runs.
  void OnRequest(std::function<void()> action);

  // Whether a request has come.
  bool Requested() const { return requested_; }

 private:
  void Take();

  QSocketNotifier* notifier_ = nullptr;
  std::function<void()> action_;
  bool requested_ = false;
};

}  // namespace sievix::platform
