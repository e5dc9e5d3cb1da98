#include "platform/qt_single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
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
constexpr int kIdleConnectionMilliseconds = 5000;
constexpr qint64 kRequestLength = sizeof(kComeForwardRequest) - 1;
constexpr int kListenBacklog = 16;
constexpr int kMostSocketsPerProcess = 100;
constexpr char kSocketEnding[] = ".socket";

// A file descriptor closed when it goes.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd = -1) : fd_(fd) {}
  ~OwnedDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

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
Probe Connect(const QByteArray& path, OwnedDescriptor& connection) {
  sockaddr_un address{};
  if (!MakeAddress(path, address))
    return Probe::Other;
  OwnedDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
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
    OwnedDescriptor connection;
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

bool PeerIsSameUser(qintptr socketDescriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                   &length) != 0 ||
      length != sizeof credentials)
    return false;
  return credentials.uid == ::getuid();
}

ComeForwardServer::ComeForwardServer() : server_(std::make_unique<QLocalServer>()) {
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                   [this] { Accept(); });
}

ComeForwardServer::~ComeForwardServer() {
  Close();
}

void ComeForwardServer::Close() {
  server_->close();
  if (!socketPath_.isEmpty())
    ::unlink(QFile::encodeName(socketPath_).constData());
  socketPath_.clear();
}

bool ComeForwardServer::Listen(const QString& folder, std::function<void()> comeForward) {
  Close();
  comeForward_ = std::move(comeForward);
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
      OwnedDescriptor probe;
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
    OwnedDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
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
    if (!server_->listen(fd.Get())) {
      ::unlink(path.constData());
      return false;
    }
    fd.Release();
    socketPath_ = QFile::decodeName(path);
    return true;
  }
  return false;
}

void ComeForwardServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    const auto drop = [socket] {
      socket->abort();
      socket->deleteLater();
    };
    if (!PeerIsSameUser(socket->socketDescriptor())) {
      drop();
      continue;
    }
    // A request is one short line: the buffer never holds more than that and its line end.
    socket->setReadBufferSize(kRequestLength + 1);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kIdleConnectionMilliseconds, socket, drop);
    const auto readRequest = [this, socket, drop] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kRequestLength)
          drop();
        return;
      }
      const QByteArray line = socket->readLine(kRequestLength + 2);
      drop();
      if (line == QByteArray(kComeForwardRequest, kRequestLength) && comeForward_)
        comeForward_();
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, readRequest);
    // Bytes may have arrived before the connection was taken from the queue.
    if (socket->bytesAvailable() > 0)
      readRequest();
  }
}

}  // namespace sievix::platform
