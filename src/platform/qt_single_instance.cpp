#include "qt_single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QTimer>
#include <cstring>

namespace sievix::platform {

namespace {

constexpr int kConnectMilliseconds = 1000;
constexpr int kIdleConnectionMilliseconds = 5000;
constexpr qint64 kRequestLength = sizeof(kComeForwardRequest) - 1;

}  // namespace

QString InstanceSocketName() {
  const QByteArray overridden = qgetenv("SIEVIX_INSTANCE_SOCKET");
  if (!overridden.isEmpty())
    return QString::fromLocal8Bit(overridden);
  const QString fileName = QStringLiteral("sievix-%1.instance").arg(::getuid());
  const QByteArray runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
  if (!runtimeFolder.isEmpty() && QDir(QString::fromLocal8Bit(runtimeFolder)).exists())
    return QString::fromLocal8Bit(runtimeFolder) + u'/' + fileName;
  return QDir::tempPath() + u'/' + fileName;
}

bool InstanceListens(const QString& socketName) {
  QLocalSocket socket;
  socket.connectToServer(socketName);
  const bool connected = socket.waitForConnected(kConnectMilliseconds);
  socket.abort();
  return connected;
}

bool SendComeForwardRequest(const QString& socketName) {
  QLocalSocket socket;
  socket.connectToServer(socketName);
  if (!socket.waitForConnected(kConnectMilliseconds))
    return false;
  socket.write(kComeForwardRequest, kRequestLength);
  bool written = true;
  while (written && socket.bytesToWrite() > 0) {
    written = socket.waitForBytesWritten(kConnectMilliseconds);
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(kConnectMilliseconds);
  }
  return written;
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

ComeForwardServer::~ComeForwardServer() = default;

bool ComeForwardServer::Listen(const QString& socketName, std::function<void()> comeForward) {
  comeForward_ = std::move(comeForward);
  server_->close();
  // Asked first: with restricted access Qt binds beside the name and renames the socket over
  // it, which would silently take the name from a live instance.
  if (InstanceListens(socketName))
    return false;
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (server_->listen(socketName))
    return true;
  if (server_->serverError() != QAbstractSocket::AddressInUseError)
    return false;
  QLocalServer::removeServer(socketName);
  return server_->listen(socketName);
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
