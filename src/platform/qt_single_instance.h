#pragma once
// One running instance per user: a local socket that the running instance serves, so a second
// start can find it and ask it to bring its main window forward.

#include <QByteArray>
#include <QLocalServer>
#include <QString>
#include <functional>
#include <memory>

namespace sievix::platform {

// The one request the running instance answers, a line of its own.
inline constexpr char kComeForwardRequest[] = "sievix come-forward\n";

// The socket's path: $SIEVIX_INSTANCE_SOCKET when set (tests, parallel runs), else
// "sievix-<uid>.instance" in $XDG_RUNTIME_DIR, else in the temporary folder.
QString InstanceSocketName();

// Whether something listens on the socket.
bool InstanceListens(const QString& socketName);

// Sends the come-forward request; true when it was written.
bool SendComeForwardRequest(const QString& socketName);

// Whether the process at the other end of a connected local socket runs as our user.
bool PeerIsSameUser(qintptr socketDescriptor);

// Serves come-forward requests on the socket: a connection from the same user that sends the
// exact request line calls comeForward; anything else is closed unanswered.
class ComeForwardServer {
 public:
  ComeForwardServer();
  ~ComeForwardServer();
  ComeForwardServer(const ComeForwardServer&) = delete;
  ComeForwardServer& operator=(const ComeForwardServer&) = delete;

  // Listens with access for our user only. A socket left behind by an instance that ended is
  // replaced; one that a live instance serves is left alone (false).
  bool Listen(const QString& socketName, std::function<void()> comeForward);

 private:
  void Accept();

  std::unique_ptr<QLocalServer> server_;
  std::function<void()> comeForward_;
};

}  // namespace sievix::platform
