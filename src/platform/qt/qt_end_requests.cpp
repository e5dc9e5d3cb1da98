/*
 * Turns end requests from the signal watcher into calls on the Qt event loop. A notifier on the
 * watched descriptor calls Take, which acts only on the first request. OnRequest queues the action
 * at once when a request came before it was set.
 */
#include "platform/qt/qt_end_requests.h"

#include "platform/posix/end_requests.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <utility>

namespace sievix::platform {

QtEndRequests::QtEndRequests(QObject* parent) : QObject(parent) {
  const int descriptor = WatchEndRequests();
  // Without a descriptor, no request is ever taken.
  if (descriptor < 0)
    return;
  auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] { Take(); });
}

void QtEndRequests::OnRequest(std::function<void()> action) {
  action_ = std::move(action);
  if (requested_)
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (action_)
            action_();
        },
        Qt::QueuedConnection);
}

void QtEndRequests::Take() {
  if (!TakeEndRequests())
    return;
  // One request is enough: the session may send SIGTERM and SIGHUP one after the other.
  if (std::exchange(requested_, true))
    return;
  if (action_)
    action_();
}

}  // namespace sievix::platform
