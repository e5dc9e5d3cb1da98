#pragma once
// Running instances of one user find each other through a private per-user folder in which every
// instance serves a local socket of its own; a later start can see that one runs and ask it to
// bring its main window forward.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace sievix::platform {

// The one request a running instance answers, a line of its own.
inline constexpr char kComeForwardRequest[] = "sievix come-forward\n";

// The folder of the instances' sockets: $SIEVIX_INSTANCE_FOLDER when set (tests, parallel runs),
// else "sievix" in $XDG_RUNTIME_DIR, else "sievix-<uid>" in the temporary folder.
QString InstanceFolder();

// Creates the folder with access for our user only when it is missing, then checks that it is
// private: a real folder (not a link), owned by our user, with no access for anyone else.
// False when it cannot be made or is not private; such a folder is never used.
[[nodiscard]] bool MakePrivateFolder(const QString& folder);

// The sockets in the folder that a live instance of our user answers on, oldest first. A socket
// nobody listens on any more is removed; one whose listener runs as another user is skipped.
QStringList LiveInstanceSockets(const QString& folder);

// Sends the come-forward request to the oldest live instance of our user that takes it; true
// when one did.
[[nodiscard]] bool SendComeForwardRequest(const QString& folder);

// Whether the process at the other end of a connected local socket runs as our user.
[[nodiscard]] bool PeerIsSameUser(int socketDescriptor);

// Serves come-forward requests on a socket of this instance's own in the folder, named by the
// process id ("<pid>.socket"): a connection from the same user that sends the exact request
// line calls comeForward (from the event loop, after the connection is closed); anything else is
// closed unanswered. However many connections come and say nothing, the server keeps listening:
// it holds only a few of them at a time, dropping the oldest for a new one, and none for longer
// than a short while; when the process runs out of descriptors it gives one back or waits a
// moment rather than stop.
class ComeForwardServer {
 public:
  ComeForwardServer();
  ~ComeForwardServer();
  ComeForwardServer(const ComeForwardServer&) = delete;
  ComeForwardServer& operator=(const ComeForwardServer&) = delete;

  // Listens in the folder (made private first); false when the folder is refused or no socket
  // could be made. A socket left behind by an ended instance under our name is replaced.
  [[nodiscard]] bool Listen(const QString& folder, std::function<void()> comeForward);
  // Stops serving, closes every connection and removes the socket.
  void Close();
  // The socket's path while listening, else empty.
  QString SocketPath() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sievix::platform
