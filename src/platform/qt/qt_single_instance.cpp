#include "platform/qt/qt_single_instance.h"

#include "platform/posix/unique_fd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sievix::platform {

namespace {

constexpr int kConnectSeconds = 1;
constexpr qint64 kRequestLength = sizeof(kComeForwardRequest) - 1;
constexpr int kListenBacklog = 16;
constexpr int kMostSocketsPerProcess = 100;
constexpr char kSocketEnding[] = ".socket";

// Fills a local socket address; false when the path does not fit.
bool MakeAddress(const QByteArray& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
    return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  return true;
}

enum class Probe { Ours, Stale, Other };

// Connects to the socket at path. Ours: a listener of our user answered (the connection is left
// in connection). Stale: nobody listens there any more. Other: anything else (another user's
// listener, a busy one, an unreadable path), which is neither counted nor removed.
Probe Connect(const QByteArray& path, UniqueFd& connection) {
  sockaddr_un address{};
  if (!MakeAddress(path, address))
    return Probe::Other;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0)
    return Probe::Other;
  // A listener whose queue is full makes connect wait; not longer than this.
  const timeval timeout{kConnectSeconds, 0};
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return errno == ECONNREFUSED ? Probe::Stale : Probe::Other;
  if (!PeerIsSameUser(fd.Get()))
    return Probe::Other;
  connection.Reset(fd.Release());
  return Probe::Ours;
}

struct Candidate {
  timespec modified;
  QByteArray path;
};

// The sockets of our user in the folder, oldest first.
std::vector<Candidate> SocketFiles(const QString& folder) {
  std::vector<Candidate> found;
  const QByteArray folderPath = QFile::encodeName(folder);
  DIR* dir = ::opendir(folderPath.constData());
  if (dir == nullptr)
    return found;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (!name.endsWith(kSocketEnding))
      continue;
    const QByteArray path = folderPath + '/' + name;
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        status.st_uid != ::getuid())
      continue;
    found.push_back({status.st_mtim, path});
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.modified.tv_sec, a.modified.tv_nsec, a.path) <
           std::tie(b.modified.tv_sec, b.modified.tv_nsec, b.path);
  });
  return found;
}

// Calls take(connection, path) for each live instance of our user in the folder, oldest first,
// until it returns true; removes stale sockets on the way. True when take did.
bool ForEachLiveInstance(const QString& folder,
                         const std::function<bool(int, const QByteArray&)>& take) {
  if (!MakePrivateFolder(folder))
    return false;
  for (const Candidate& candidate : SocketFiles(folder)) {
    UniqueFd connection;
    switch (Connect(candidate.path, connection)) {
      case Probe::Ours:
        if (take(connection.Get(), candidate.path))
          return true;
        break;
      case Probe::Stale:
        ::unlink(candidate.path.constData());
        break;
      case Probe::Other:
        break;
    }
  }
  return false;
}

}  // namespace

QString InstanceFolder() {
  const QByteArray overridden = qgetenv("SIEVIX_INSTANCE_FOLDER");
  if (!overridden.isEmpty())
    return QFile::decodeName(overridden);
  const QByteArray runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
  if (!runtimeFolder.isEmpty() && QDir(QFile::decodeName(runtimeFolder)).exists())
    return QFile::decodeName(runtimeFolder) + QStringLiteral("/sievix");
  return QDir::tempPath() + QStringLiteral("/sievix-%1").arg(::getuid());
}

bool MakePrivateFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  if (path.isEmpty())
    return false;
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    return false;
  // lstat, so a link planted under the name is refused rather than followed.
  struct stat status {};
  if (::lstat(path.constData(), &status) != 0)
    return false;
  return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 0077) == 0 &&
         (status.st_mode & 0700) == 0700;
}

QStringList LiveInstanceSockets(const QString& folder) {
  QStringList live;
  ForEachLiveInstance(folder, [&live](int, const QByteArray& path) {
    live.append(QFile::decodeName(path));
    return false;
  });
  return live;
}

bool SendComeForwardRequest(const QString& folder) {
  return ForEachLiveInstance(folder, [](int connection, const QByteArray&) {
    qint64 written = 0;
    while (written < kRequestLength) {
      // No SIGPIPE when the instance closes the connection first.
      const ssize_t sent = ::send(connection, kComeForwardRequest + written,
                                  static_cast<size_t>(kRequestLength - written), MSG_NOSIGNAL);
      if (sent <= 0)
        return false;
      written += sent;
    }
    return true;
  });
}

bool PeerIsSameUser(int socketDescriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials)
    return false;
  return credentials.uid == ::getuid();
}

namespace {

// Connections that have not said their request yet. A requester writes its line as soon as it
// is connected, so a few are plenty; beyond them the oldest goes.
constexpr std::size_t kMostWaitingConnections = 8;
// How long a connection may take to say its request.
constexpr int kWaitForRequestMilliseconds = 2000;
// Tries to take a connection from the queue at one wake, so that a flood cannot hold the event
// loop; the queue wakes us again for the rest.
constexpr int kMostAcceptsAtOnce = 64;
// How long accepting rests when the process has no descriptor or memory to spare.
constexpr int kRestWhenShortMilliseconds = 100;

}  // namespace

struct ComeForwardServer::State {
  // A connection waiting for its request; what it has sent so far is a beginning of it.
  struct Waiting {
    UniqueFd fd;
    std::unique_ptr<QSocketNotifier> readable;
    QDeadlineTimer deadline;
    qint64 received = 0;
  };
  enum class Read { Incomplete, Finished };

  UniqueFd listener;
  std::unique_ptr<QSocketNotifier> incoming;
  std::deque<std::unique_ptr<Waiting>> waiting;
  QTimer expiry;        // fires when the oldest waiting connection has waited long enough
  QTimer resting;       // ends a rest from accepting
  QObject callContext;  // queued calls of comeForward die with the server
  std::function<void()> comeForward;
  QString socketPath;

  State() {
    expiry.setSingleShot(true);
    resting.setSingleShot(true);
    QObject::connect(&expiry, &QTimer::timeout, &callContext, [this] { DropExpired(); });
    QObject::connect(&resting, &QTimer::timeout, &callContext, [this] {
      if (incoming)
        incoming->setEnabled(true);
      AcceptWaiting();
    });
  }

  void Start(int fd) {
    listener.Reset(fd);
    incoming = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(incoming.get(), &QSocketNotifier::activated, &callContext,
                     [this] { AcceptWaiting(); });
  }

  void Stop() {
    expiry.stop();
    resting.stop();
    incoming.reset();
    listener.Reset(-1);
    waiting.clear();
  }

  void AcceptWaiting() {
    for (int attempt = 0; attempt < kMostAcceptsAtOnce && listener.Get() >= 0; ++attempt) {
      const int fd = ::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        Take(fd);
        continue;
      }
      switch (errno) {
        case EINTR:
        case ECONNABORTED:  // the peer went before we took it
          continue;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
          return;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
          // A descriptor spent on a connection that keeps silent is better given to a new one.
          if (!waiting.empty()) {
            Retire(std::move(waiting.front()));
            waiting.pop_front();
            continue;
          }
          Rest();
          return;
        default:
          Rest();
          return;
      }
    }
  }

  // Stops accepting for a moment: the connection stays queued, and the notifier would
  // otherwise wake us again at once.
  void Rest() {
    if (incoming)
      incoming->setEnabled(false);
    resting.start(kRestWhenShortMilliseconds);
  }

  void Take(int fd) {
    auto connection = std::make_unique<Waiting>();
    connection->fd.Reset(fd);
    if (!PeerIsSameUser(fd))
      return;
    // The request is usually there already.
    if (ReadRequest(*connection) == Read::Finished)
      return;
    if (waiting.size() >= kMostWaitingConnections) {
      Retire(std::move(waiting.front()));
      waiting.pop_front();
    }
    connection->deadline = QDeadlineTimer(kWaitForRequestMilliseconds);
    connection->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    Waiting* raw = connection.get();
    QObject::connect(connection->readable.get(), &QSocketNotifier::activated, &callContext,
                     [this, raw] { OnReadable(raw); });
    waiting.push_back(std::move(connection));
    ArmExpiry();
  }

  void OnReadable(Waiting* connection) {
    const auto found = std::find_if(
        waiting.begin(), waiting.end(),
        [connection](const std::unique_ptr<Waiting>& w) { return w.get() == connection; });
    if (found == waiting.end() || ReadRequest(*connection) == Read::Incomplete)
      return;
    Retire(std::move(*found));
    waiting.erase(found);
    ArmExpiry();
  }

  // Reads what the connection sent, never more than the request is long. Finished when the
  // request is complete (comeForward is then called from the event loop), when the bytes can
  // no longer become the request, or when the connection ended.
  Read ReadRequest(Waiting& connection) {
    while (connection.received < kRequestLength) {
      char buffer[sizeof kComeForwardRequest];
      const auto wanted = static_cast<size_t>(kRequestLength - connection.received);
      const ssize_t count = ::recv(connection.fd.Get(), buffer, wanted, 0);
      if (count < 0 && errno == EINTR)
        continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Read::Incomplete;
      if (count <= 0)
        return Read::Finished;
      if (std::memcmp(buffer, kComeForwardRequest + connection.received,
                      static_cast<size_t>(count)) != 0)
        return Read::Finished;
      connection.received += count;
    }
    if (comeForward) {
      // Called once the server is out of its own handlers, which the callee may re-enter.
      QTimer::singleShot(0, &callContext, comeForward);
    }
    return Read::Finished;
  }

  // Closes a connection taken out of the waiting list. Its notifier may be the one whose signal
  // is being handled, so it goes from the event loop.
  static void Retire(std::unique_ptr<Waiting> connection) {
    if (connection->readable) {
      connection->readable->setEnabled(false);
      connection->readable.release()->deleteLater();
    }
  }

  void DropExpired() {
    while (!waiting.empty() && waiting.front()->deadline.hasExpired()) {
      Retire(std::move(waiting.front()));
      waiting.pop_front();
    }
    ArmExpiry();
  }

  void ArmExpiry() {
    if (waiting.empty()) {
      expiry.stop();
      return;
    }
    expiry.start(static_cast<int>(std::max<qint64>(0, waiting.front()->deadline.remainingTime())));
  }
};

ComeForwardServer::ComeForwardServer() : state_(std::make_unique<State>()) {}

ComeForwardServer::~ComeForwardServer() {
  Close();
}

QString ComeForwardServer::SocketPath() const {
  return state_->socketPath;
}

void ComeForwardServer::Close() {
  state_->Stop();
  if (!state_->socketPath.isEmpty())
    ::unlink(QFile::encodeName(state_->socketPath).constData());
  state_->socketPath.clear();
}

bool ComeForwardServer::Listen(const QString& folder, std::function<void()> comeForward) {
  Close();
  state_->comeForward = std::move(comeForward);
  if (!MakePrivateFolder(folder))
    return false;
  const QByteArray folderPath = QFile::encodeName(folder);
  const QByteArray pid = QByteArray::number(::getpid());
  for (int n = 1; n <= kMostSocketsPerProcess; ++n) {
    // "<pid>.socket"; a further server in the same process adds a number.
    const QByteArray stem = folderPath + '/' + pid + (n > 1 ? '-' + QByteArray::number(n) : "");
    const QByteArray path = stem + kSocketEnding;
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0) {
      UniqueFd probe;
      if (!S_ISSOCK(status.st_mode) || Connect(path, probe) != Probe::Stale)
        continue;
      ::unlink(path.constData());  // left behind by an ended process that had our id
    }
    // Bound and listening under a name no one looks for, then renamed into place, so a starting
    // instance never finds the socket before it answers and takes it for a stale one.
    const QByteArray binding = stem + ".binding";
    sockaddr_un address{};
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path) ||
        !MakeAddress(binding, address))
      return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0)
      return false;
    ::unlink(binding.constData());
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      return false;
    if (::chmod(binding.constData(), 0600) != 0 || ::listen(fd.Get(), kListenBacklog) != 0 ||
        ::rename(binding.constData(), path.constData()) != 0) {
      ::unlink(binding.constData());
      return false;
    }
    state_->Start(fd.Release());
    state_->socketPath = QFile::decodeName(path);
    return true;
  }
  return false;
}

}  // namespace sievix::platform
