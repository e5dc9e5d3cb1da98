#include "platform/qt/pulse_sound.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sievix::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSoundSeconds = 0.4;

// Writes a mono 16-bit WAV tone of the given length.
bool WriteTone(const std::string& path, double seconds) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr)
    return false;
  std::vector<short> samples(static_cast<std::size_t>(seconds * info.samplerate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<short>(8000 * std::sin(2 * M_PI * 440 * i / info.samplerate));
  }
  const sf_count_t written = sf_writef_short(file, samples.data(), samples.size());
  sf_close(file);
  return written == static_cast<sf_count_t>(samples.size());
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
    start = end + 1;
  }
  return {};
}

// A private PulseAudio daemon with a null sink (it consumes sound at the real rate and makes
// no noise) on a socket in a temporary folder; stopped when the fixture ends.
class PrivateSoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string daemon = FindOnPath("pulseaudio");
    if (daemon.empty())
      GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
    ASSERT_FALSE(folder_.Path().empty());
    const fs::path home = folder_.File("home");
    const fs::path runtime = folder_.File("runtime");
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    socket_ = folder_.File("native");
    const std::string config = folder_.File("server.pa");
    // Without rewinds the null sink takes a new stream at once; with them it first finishes
    // the long block it sleeps through while idle, which only makes the test slow.
    std::ofstream(config) << "load-module module-null-sink sink_name=silent norewinds=1\n"
                          << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                          << socket_ << "\n";

    // The daemon gets a home and runtime folder of its own, so it never meets the session's.
    std::vector<std::string> environment = {
        "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(), "PATH=/usr/bin:/bin"};
    std::vector<std::string> arguments = {daemon,
                                          "-n",
                                          "--daemonize=no",
                                          "--system=false",
                                          "--exit-idle-time=-1",
                                          "--disallow-exit",
                                          "--use-pid-file=no",
                                          "--disable-shm=yes",
                                          "--log-target=stderr",
                                          "--log-level=error",
                                          "-F",
                                          config};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
      envp.push_back(variable.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&daemon_, daemon.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
      daemon_ = -1;
      GTEST_SKIP() << "could not start pulseaudio";
    }

    // Ready when its socket appears (it creates the socket once the modules are loaded).
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (!fs::exists(socket_) && Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
        daemon_ = -1;
        GTEST_SKIP() << "pulseaudio ended at start-up; it cannot run on this machine";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!fs::exists(socket_))
      GTEST_SKIP() << "pulseaudio made no socket within 15 seconds";
  }

  void TearDown() override {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      int status = 0;
      ::waitpid(daemon_, &status, 0);
    }
  }

  testing::TempFolder folder_;
  std::string socket_;
  pid_t daemon_ = -1;
};

TEST_F(PrivateSoundServer, PlaysTheWholeSoundBeforeReturning) {
  const std::string sound = folder_.File("tone.wav");
  ASSERT_TRUE(WriteTone(sound, kSoundSeconds));
  const testing::ScopedEnvironment address("PULSE_SERVER", ("unix:" + socket_).c_str());

  const auto start = Clock::now();
  EXPECT_TRUE(PlaySoundFileBlocking(sound));
  const std::chrono::duration<double> took = Clock::now() - start;
  // A lower bound only: the null sink takes the sound at its real rate, so returning sooner
  // would mean it did not wait for the end.
  EXPECT_GE(took.count(), kSoundSeconds * 0.75);
}

TEST_F(PrivateSoundServer, AFileThatIsNotASoundPlaysNothing) {
  const testing::ScopedEnvironment address("PULSE_SERVER", ("unix:" + socket_).c_str());
  const std::string text = folder_.File("not-a-sound.wav");
  testing::WriteFile(text, "just text\n");
  EXPECT_FALSE(PlaySoundFileBlocking(text));
  EXPECT_FALSE(PlaySoundFileBlocking(folder_.File("missing.wav")));
  EXPECT_FALSE(PlaySoundFileBlocking(folder_.Path()));
  EXPECT_FALSE(PlaySoundFileBlocking(""));
}

TEST(PlaySoundWithoutServer, ReturnsFalseWithoutPlaying) {
  testing::TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::string sound = folder.File("tone.wav");
  ASSERT_TRUE(WriteTone(sound, kSoundSeconds));
  const testing::ScopedEnvironment address("PULSE_SERVER",
                                           ("unix:" + folder.File("no-server")).c_str());
  EXPECT_FALSE(PlaySoundFileBlocking(sound));
  EXPECT_FALSE(PlaySoundFileBlocking(folder.File("missing.wav")));
}

}  // namespace
}  // namespace sievix::platform
