#include "platform/qt_single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <cstring>

#include "platform/qt_desktop.h"

namespace sievix::platform {
namespace {

// Runs the event loop for a while, or until done() holds.
void Spin(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds && !done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// Each test has its own socket through the override, so parallel runs never meet.
class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    socketName_ = folder_.filePath("instance");
    qputenv("SIEVIX_INSTANCE_SOCKET", QFile::encodeName(socketName_));
  }
  void TearDown() override { qunsetenv("SIEVIX_INSTANCE_SOCKET"); }

  void SendRaw(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(socketName_);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(bytes);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
    }
    socket.disconnectFromServer();
  }

  QTemporaryDir folder_;
  QString socketName_;
};

TEST_F(SingleInstanceTest, TheSocketNameIsPerUser) {
  qunsetenv("SIEVIX_INSTANCE_SOCKET");
  EXPECT_TRUE(InstanceSocketName().endsWith(QString("/sievix-%1.instance").arg(::getuid())));
}

TEST_F(SingleInstanceTest, NoServerMeansNoOtherInstance) {
  QtDesktop second;
  EXPECT_FALSE(second.AnotherInstanceIsRunning());
  second.AskRunningInstanceToComeForward();  // nobody to ask: returns quietly
}

TEST_F(SingleInstanceTest, TheRequestReachesTheRunningInstance) {
  QtDesktop first;
  int cameForward = 0;
  first.ServeComeForwardRequests([&cameForward] { ++cameForward; });

  QtDesktop second;
  EXPECT_TRUE(second.AnotherInstanceIsRunning());
  second.AskRunningInstanceToComeForward();
  Spin(5000, [&] { return cameForward > 0; });
  EXPECT_EQ(cameForward, 1);

  // The probe alone asks for nothing.
  EXPECT_TRUE(second.AnotherInstanceIsRunning());
  Spin(200);
  EXPECT_EQ(cameForward, 1);
}

TEST_F(SingleInstanceTest, AnythingButTheExactRequestIsIgnored) {
  QtDesktop first;
  int cameForward = 0;
  first.ServeComeForwardRequests([&cameForward] { ++cameForward; });
  const QByteArray request(kComeForwardRequest);
  for (const QByteArray& message :
       {QByteArray("hello\n"), request.chopped(1), request.chopped(1) + "\r\n", "x" + request,
        request.chopped(1) + " please\n", QByteArray(100000, 'a') + request, QByteArray()}) {
    SendRaw(message);
    Spin(300);
    EXPECT_EQ(cameForward, 0) << message.left(40).toStdString();
  }
  // Still serving afterwards.
  SendRaw(request);
  Spin(5000, [&] { return cameForward > 0; });
  EXPECT_EQ(cameForward, 1);
}

TEST_F(SingleInstanceTest, ASocketLeftBehindIsReplaced) {
  {
    // A stale socket file, as an instance that ended at once leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketName_);
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  ASSERT_TRUE(QFile::exists(socketName_));
  QtDesktop second;
  EXPECT_FALSE(second.AnotherInstanceIsRunning());
  int cameForward = 0;
  second.ServeComeForwardRequests([&cameForward] { ++cameForward; });
  EXPECT_TRUE(QtDesktop().AnotherInstanceIsRunning());
  QtDesktop().AskRunningInstanceToComeForward();
  Spin(5000, [&] { return cameForward > 0; });
  EXPECT_EQ(cameForward, 1);
}

TEST_F(SingleInstanceTest, ALiveInstanceKeepsItsSocket) {
  QtDesktop first;
  int firstCalls = 0;
  first.ServeComeForwardRequests([&firstCalls] { ++firstCalls; });
  QtDesktop second;
  int secondCalls = 0;
  second.ServeComeForwardRequests([&secondCalls] { ++secondCalls; });
  QtDesktop().AskRunningInstanceToComeForward();
  Spin(5000, [&] { return firstCalls > 0; });
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
}

// Sends the request as user "nobody" from a child process; its exit status: 0 sent, 1 could
// not connect, 2 could not become nobody.
int SendRequestAsNobody(const QByteArray& path) {
  const pid_t child = ::fork();
  if (child < 0)
    return -1;
  if (child == 0) {
    // Only plain system calls after fork.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      ::_exit(1);
    const ssize_t sent = ::write(fd, kComeForwardRequest, sizeof kComeForwardRequest - 1);
    ::_exit(sent > 0 ? 0 : 3);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

TEST_F(SingleInstanceTest, AnotherUserCannotAskUsToComeForward) {
  if (::getuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  QtDesktop first;
  int cameForward = 0;
  first.ServeComeForwardRequests([&cameForward] { ++cameForward; });
  // The folder is made passable for others, so the socket's own access is what counts.
  ASSERT_TRUE(QFile::setPermissions(
      folder_.path(), QFile::permissions(folder_.path()) | QFile::ExeOther | QFile::ExeGroup));
  const QByteArray path = QFile::encodeName(socketName_);
  EXPECT_EQ(SendRequestAsNobody(path), 1) << "the socket lets other users connect";

  // With the socket opened to everyone, the check of the peer's user still refuses it.
  ASSERT_EQ(::chmod(path.constData(), 0777), 0);
  EXPECT_EQ(SendRequestAsNobody(path), 0);
  Spin(500);
  EXPECT_EQ(cameForward, 0);
}

TEST(PeerIsSameUser, TrueForOurOwnConnection) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(PeerIsSameUser(pair[0]));
  ::close(pair[0]);
  ::close(pair[1]);
  EXPECT_FALSE(PeerIsSameUser(-1));
}

}  // namespace
}  // namespace sievix::platform
