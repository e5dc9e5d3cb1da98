#include "platform/qt/qt_single_instance.h"

#include "platform/posix/files.h"
#include "platform/posix/unique_fd.h"
#include "platform/qt/qt_desktop.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sievix::platform {
namespace {

using testing::kNobody;
using testing::OpenDescriptors;

// Runs the event loop for a while, or until done() holds.
void Spin(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds && !done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

sockaddr_un AddressOf(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  return address;
}

// A stream socket connected to the address, or -1.
int ConnectTo(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket file nobody listens on, as an instance that ended at once leaves it.
void LeaveStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = AddressOf(QFile::encodeName(path));
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Each test has its own instance folder through the override, so parallel runs never meet.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporary_.isValid());
    folder_ = temporary_.filePath("instances");
    instanceFolder_.emplace("SIEVIX_INSTANCE_FOLDER", QFile::encodeName(folder_).constData());
  }

  void SendRaw(const QString& socketPath, const QByteArray& bytes) {
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = AddressOf(QFile::encodeName(socketPath));
    ASSERT_EQ(::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    ASSERT_TRUE(WriteAll(socket.Get(), std::string_view(bytes.constData(), bytes.size())));
  }

  QTemporaryDir temporary_;
  QString folder_;
  std::optional<testing::ScopedEnvironment> instanceFolder_;
};

TEST_F(SingleInstanceTest, TheFolderIsPerUser) {
  qunsetenv("SIEVIX_INSTANCE_FOLDER");
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temporary_.path()));
  EXPECT_EQ(InstanceFolder(), temporary_.filePath("sievix"));
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(InstanceFolder(), QDir::tempPath() + QString("/sievix-%1").arg(::getuid()));
  if (!runtime.isEmpty())
    qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST_F(SingleInstanceTest, TheFolderIsMadePrivate) {
  ASSERT_TRUE(MakePrivateFolder(folder_));
  struct stat status {};
  ASSERT_EQ(::lstat(QFile::encodeName(folder_).constData(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(MakePrivateFolder(folder_));  // and taken as it is the next time
  EXPECT_FALSE(MakePrivateFolder(temporary_.filePath("missing/instances")));
}

TEST_F(SingleInstanceTest, AFolderOthersCouldUseIsRefused) {
  const QByteArray path = QFile::encodeName(folder_);
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"readable by the group", [&] { ::mkdir(path.constData(), 0750); }},
      {"passable by others", [&] { ::mkdir(path.constData(), 0701); }},
      {"writable by all",
       [&] { ::mkdir(path.constData(), 0777), ::chmod(path.constData(), 0777); }},
      {"a link to a private folder",
       [&] {
         ::mkdir(QFile::encodeName(temporary_.filePath("real")).constData(), 0700);
         ::symlink(QFile::encodeName(temporary_.filePath("real")).constData(), path.constData());
       }},
      {"a plain file",
       [&] {
         QFile file(folder_);
         file.open(QIODevice::WriteOnly);
       }},
  };
  for (const Case& c : cases) {
    c.make();
    EXPECT_FALSE(MakePrivateFolder(folder_)) << c.what;
    ComeForwardServer server;
    EXPECT_FALSE(server.Listen(folder_, [] {})) << c.what;
    ::unlink(path.constData());
    ::rmdir(path.constData());
  }
}

TEST_F(SingleInstanceTest, AFolderOfAnotherUserIsRefused) {
  if (::getuid() != 0)
    GTEST_SKIP() << "needs root to give the folder away";
  ASSERT_TRUE(MakePrivateFolder(folder_));
  ComeForwardServer server;
  ASSERT_TRUE(server.Listen(folder_, [] {}));
  ASSERT_EQ(::chown(QFile::encodeName(folder_).constData(), kNobody, kNobody), 0);
  EXPECT_FALSE(MakePrivateFolder(folder_));
  EXPECT_TRUE(LiveInstanceSockets(folder_).isEmpty());
  EXPECT_FALSE(QtDesktop().AnotherInstanceIsRunning());
  ComeForwardServer second;
  EXPECT_FALSE(second.Listen(folder_, [] {}));
}

TEST_F(SingleInstanceTest, NoServerMeansNoOtherInstance) {
  QtDesktop second;
  EXPECT_FALSE(second.AnotherInstanceIsRunning());
  second.AskRunningInstanceToComeForward();  // nobody to ask: returns quietly
}

TEST_F(SingleInstanceTest, TheSocketIsNamedByTheProcess) {
  ComeForwardServer first;
  ComeForwardServer second;
  ASSERT_TRUE(first.Listen(folder_, [] {}));
  ASSERT_TRUE(second.Listen(folder_, [] {}));
  EXPECT_EQ(first.SocketPath(), folder_ + QString("/%1.socket").arg(::getpid()));
  EXPECT_NE(second.SocketPath(), first.SocketPath());
  first.Close();
  EXPECT_FALSE(QFile::exists(folder_ + QString("/%1.socket").arg(::getpid())));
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

// An instance let through, or started with a path, is found once the first one has ended.
TEST_F(SingleInstanceTest, EveryRunningInstanceIsFound) {
  auto first = std::make_unique<QtDesktop>();
  int firstCalls = 0;
  first->ServeComeForwardRequests([&firstCalls] { ++firstCalls; });
  // A socket's age is its time stamp, which moves in clock ticks of up to 10 ms: sockets made
  // within one tick are equally old, and which of them is asked is not defined.
  Spin(20);
  QtDesktop second;
  int secondCalls = 0;
  second.ServeComeForwardRequests([&secondCalls] { ++secondCalls; });
  EXPECT_EQ(LiveInstanceSockets(folder_).size(), 2);

  // The oldest one is asked, and only it.
  QtDesktop().AskRunningInstanceToComeForward();
  Spin(5000, [&] { return firstCalls > 0; });
  Spin(200);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);

  first.reset();
  EXPECT_EQ(LiveInstanceSockets(folder_).size(), 1);
  QtDesktop third;
  EXPECT_TRUE(third.AnotherInstanceIsRunning());
  third.AskRunningInstanceToComeForward();
  Spin(5000, [&] { return secondCalls > 0; });
  EXPECT_EQ(secondCalls, 1);
}

TEST_F(SingleInstanceTest, ASocketLeftBehindIsRemovedAndNotCounted) {
  ASSERT_TRUE(MakePrivateFolder(folder_));
  const QString stale = folder_ + "/1.socket";
  LeaveStaleSocket(stale);
  // Neither counted nor touched: a file that is no socket.
  const QString plain = folder_ + "/2.socket";
  QFile(plain).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::exists(stale));

  QtDesktop second;
  EXPECT_FALSE(second.AnotherInstanceIsRunning());
  EXPECT_FALSE(QFile::exists(stale));
  EXPECT_TRUE(QFile::exists(plain));

  // One under this process's own name is replaced by its server.
  const QString own = folder_ + QString("/%1.socket").arg(::getpid());
  LeaveStaleSocket(own);
  int cameForward = 0;
  second.ServeComeForwardRequests([&cameForward] { ++cameForward; });
  EXPECT_EQ(LiveInstanceSockets(folder_), QStringList{own});
  QtDesktop().AskRunningInstanceToComeForward();
  Spin(5000, [&] { return cameForward > 0; });
  EXPECT_EQ(cameForward, 1);
}

TEST_F(SingleInstanceTest, AnythingButTheExactRequestIsIgnored) {
  ComeForwardServer server;
  int cameForward = 0;
  ASSERT_TRUE(server.Listen(folder_, [&cameForward] { ++cameForward; }));
  const QByteArray request(kComeForwardRequest);
  for (const QByteArray& message :
       {QByteArray("hello\n"), request.chopped(1), request.chopped(1) + "\r\n", "x" + request,
        request.chopped(1) + " please\n", QByteArray(100000, 'a') + request, QByteArray()}) {
    SendRaw(server.SocketPath(), message);
    Spin(300);
    EXPECT_EQ(cameForward, 0) << message.left(40).toStdString();
  }
  // Still serving afterwards.
  SendRaw(server.SocketPath(), request);
  Spin(5000, [&] { return cameForward > 0; });
  EXPECT_EQ(cameForward, 1);
}

int ExitStatus(pid_t child);

bool Readable(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) > 0;
}

// Connections of our own user that say nothing, as many as it likes, must not use up our
// descriptors: the server holds only a few. And running out of descriptors must not stop it: it
// still listens afterwards and serves a proper request.
TEST_F(SingleInstanceTest, IdleConnectionsCannotStopTheServer) {
  constexpr int kIdleConnections = 400;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  ComeForwardServer server;
  int cameForward = 0;
  ASSERT_TRUE(server.Listen(folder_, [&cameForward] { ++cameForward; }));
  const sockaddr_un address = AddressOf(QFile::encodeName(server.SocketPath()));

  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  // The child connects again and again and sends nothing ('f' when done); given 'g', it sends
  // the request on one more connection ('s'); it holds everything until its pipe closes.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(toParent[0]);
    ::close(toChild[1]);
    const rlimit enough{saved.rlim_max, saved.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &enough);
    const auto connectOnce = [&address] {
      const int fd = ConnectTo(address);
      if (fd < 0)
        ::_exit(1);
      return fd;
    };
    for (int i = 0; i < kIdleConnections; ++i)
      connectOnce();
    char byte = 'f';
    if (::write(toParent[1], &byte, 1) != 1 || ::read(toChild[0], &byte, 1) != 1)
      ::_exit(2);
    const ssize_t length = sizeof kComeForwardRequest - 1;
    if (::write(connectOnce(), kComeForwardRequest, length) != length)
      ::_exit(3);
    byte = 's';
    if (::write(toParent[1], &byte, 1) != 1)
      ::_exit(4);
    ::_exit(::read(toChild[0], &byte, 1) == 0 ? 0 : 5);
  }
  ASSERT_GT(child, 0);
  ::close(toParent[1]);
  ::close(toChild[0]);
  char said = 0;
  const auto childSaid = [&](char expected) {
    Spin(60000, [&] { return Readable(toParent[0]); });
    return Readable(toParent[0]) && ::read(toParent[0], &said, 1) == 1 && said == expected;
  };

  const int before = OpenDescriptors();
  EXPECT_TRUE(childSaid('f')) << "the child could not make all its connections";
  Spin(300);  // the last connections are taken in too
  EXPECT_LT(OpenDescriptors() - before, 20) << "descriptors held for connections that say nothing";

  // Then with no descriptor left at all while the request comes: the server cannot take it
  // now, but keeps listening and takes it once descriptors are free again.
  const rlimit tight{static_cast<rlim_t>(OpenDescriptors() + 2), saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::dup(toParent[0])) >= 0;)
    fillers.push_back(fd);
  const char go = 'g';
  EXPECT_EQ(::write(toChild[1], &go, 1), 1);
  EXPECT_TRUE(childSaid('s'));
  Spin(500);
  for (const int fd : fillers)
    ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  Spin(5000, [&] { return cameForward > 0; });
  EXPECT_EQ(cameForward, 1);
  EXPECT_EQ(LiveInstanceSockets(folder_).join(' ').toStdString(),
            server.SocketPath().toStdString());

  ::close(toChild[1]);
  ::close(toParent[0]);
  EXPECT_EQ(ExitStatus(child), 0);
}

// A connection that says nothing is closed after a short while; one that says its request in
// pieces, each in good time, is served.
TEST_F(SingleInstanceTest, ASilentConnectionIsClosedAndASlowRequestServed) {
  ComeForwardServer server;
  int cameForward = 0;
  ASSERT_TRUE(server.Listen(folder_, [&cameForward] { ++cameForward; }));
  const sockaddr_un address = AddressOf(QFile::encodeName(server.SocketPath()));

  const int silent = ConnectTo(address);
  ASSERT_GE(silent, 0);
  Spin(15000, [&] { return Readable(silent); });
  char byte = 0;
  EXPECT_EQ(::recv(silent, &byte, 1, MSG_DONTWAIT), 0) << "still open, or answered";
  ::close(silent);

  const int slow = ConnectTo(address);
  ASSERT_GE(slow, 0);
  const std::string request(kComeForwardRequest);
  for (const std::string& piece :
       {request.substr(0, 3), request.substr(3, 9), request.substr(12)}) {
    ASSERT_EQ(::send(slow, piece.data(), piece.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(piece.size()));
    Spin(200);
  }
  Spin(5000, [&] { return cameForward > 0; });
  EXPECT_EQ(cameForward, 1);
  ::close(slow);
}

// Runs body in a child process as user "nobody"; only plain system calls may be used in it.
// Returns the child's id, or -1.
pid_t RunAsNobody(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(100);
    ::_exit(body());
  }
  return child;
}

int ExitStatus(pid_t child) {
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// Sends the request from the child; its exit status: 0 sent, 1 could not connect.
int SendRequestAsNobody(const QByteArray& path) {
  return ExitStatus(RunAsNobody([&path] {
    const int fd = ConnectTo(AddressOf(path));
    if (fd < 0)
      return 1;
    const ssize_t sent = ::write(fd, kComeForwardRequest, sizeof kComeForwardRequest - 1);
    return sent > 0 ? 0 : 3;
  }));
}

TEST_F(SingleInstanceTest, AnotherUserCannotAskUsToComeForward) {
  if (::getuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  ComeForwardServer server;
  int cameForward = 0;
  ASSERT_TRUE(server.Listen(folder_, [&cameForward] { ++cameForward; }));
  const QByteArray path = QFile::encodeName(server.SocketPath());
  EXPECT_EQ(SendRequestAsNobody(path), 1) << "the folder lets other users in";

  // With the folder and the socket opened to everyone, the check of the peer's user still
  // refuses the request.
  ASSERT_EQ(::chmod(QFile::encodeName(temporary_.path()).constData(), 0711), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(folder_).constData(), 0711), 0);
  EXPECT_EQ(SendRequestAsNobody(path), 1) << "the socket lets other users connect";
  ASSERT_EQ(::chmod(path.constData(), 0777), 0);
  EXPECT_EQ(SendRequestAsNobody(path), 0);
  Spin(500);
  EXPECT_EQ(cameForward, 0);
}

// A listener of another user whose socket sits in our folder, even under our user's name, is
// no instance of ours and is sent nothing.
TEST_F(SingleInstanceTest, AListenerOfAnotherUserIsNoInstance) {
  if (::getuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(MakePrivateFolder(folder_));
  QTemporaryDir open;
  ASSERT_TRUE(open.isValid());
  ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
  const QByteArray bound = QFile::encodeName(open.filePath("listener"));

  int ready[2];
  int stop[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(stop), 0);
  // The child listens as nobody and ends with 1 when any byte reached it, else 0.
  const pid_t child = RunAsNobody([&] {
    ::close(ready[0]);
    ::close(stop[1]);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = AddressOf(bound);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0)
      return 2;
    const char byte = 'r';
    if (::write(ready[1], &byte, 1) != 1)
      return 3;
    int received = 0;
    for (;;) {
      pollfd watched[2] = {{listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (::poll(watched, 2, 10000) <= 0 || watched[1].revents != 0)
        return received > 0 ? 1 : 0;
      const int connection = ::accept(listener, nullptr, nullptr);
      pollfd incoming{connection, POLLIN, 0};
      char buffer[64];
      if (::poll(&incoming, 1, 300) > 0 && ::read(connection, buffer, sizeof buffer) > 0)
        ++received;
      ::close(connection);
    }
  });
  ASSERT_GT(child, 0);
  ::close(ready[1]);
  ::close(stop[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  // Moved into our folder and given to our user: only its peer's user tells it apart.
  const QByteArray planted = QFile::encodeName(folder_ + "/1.socket");
  ASSERT_EQ(::rename(bound.constData(), planted.constData()), 0);
  ASSERT_EQ(::chown(planted.constData(), ::getuid(), ::getgid()), 0);

  QtDesktop second;
  EXPECT_FALSE(second.AnotherInstanceIsRunning());
  second.AskRunningInstanceToComeForward();
  EXPECT_TRUE(QFile::exists(QFile::decodeName(planted))) << "a live listener is no stale socket";
  ::close(stop[1]);
  EXPECT_EQ(ExitStatus(child), 0) << "the other user's listener received bytes";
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
