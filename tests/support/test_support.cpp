/*
 * Implements the shared test helpers. TempFolder makes a unique folder with mkdtemp under a base
 * that the environment, /dev/shm or the system temporary folder supplies, and removes it on
 * destruction. The file helpers read and write whole files, and ContentOnceItHolds polls ReadFile.
 * The scoped classes save state in their constructors and restore it in their destructors. The
 * counters list /proc/self entries.
 */
#include "test_support.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace sievix::testing {

namespace fs = std::filesystem;

namespace {

// In memory where the machine offers it: on a disk mounted with discard, removing or emptying
// a file can cost a millisecond, and some tests do that thousands of times.
fs::path TemporaryFolderBase() {
  // A set SIEVIX_TEST_TMPDIR wins over every other choice.
  if (const char* chosen = std::getenv("SIEVIX_TEST_TMPDIR"))
    return chosen;
  if (::access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm";
  return fs::temp_directory_path();
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp rewrites the six X's in place, so the pattern must sit in a writable buffer.
  std::string pattern = (TemporaryFolderBase() / "sievix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder: " +
                             std::string(std::strerror(errno)));
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Restoring owner permissions lets remove_all enter folders a test locked. Errors are ignored so
  // the destructor never throws.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The check comes after the write, so it catches both a failed open and a failed write.
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // An unopened file inserts nothing, which leaves the result empty.
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link still counts as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

std::string ContentOnceItHolds(const std::string& path, const std::string& expected) {
  std::string content = ReadFile(path);
  // Polls every 10 ms up to 1000 times, which is about ten seconds, and returns the last read.
  for (int look = 0; look < 1000 && content != expected; ++look) {
    ::usleep(10'000);
    content = ReadFile(path);
  }
  return content;
}

ScopedLocale::ScopedLocale(const char* name) {
  // Copies the current locale name before the next setlocale call can overwrite the returned
  // string.
  const char* current = std::setlocale(LC_ALL, nullptr);
  previous_ = current != nullptr ? current : "C";
  active_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() {
  std::setlocale(LC_ALL, previous_.c_str());
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  // old_ stays empty for an unset variable, so the destructor unsets it rather than setting it to
  // empty.
  if (const char* old = std::getenv(name))
    old_ = old;
  if (value != nullptr)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

int OpenDescriptors() {
  // The count includes the descriptor the iterator holds open on /proc/self/fd, so compare counts
  // instead of expecting exact values.
  return static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

int RunningThreads() {
  return static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

}  // namespace sievix::testing
