#pragma once
// Small helpers shared by the tests: a temporary folder, whole-file reads and writes, a scoped
// locale and environment variable, the process's open descriptors.

#include <optional>
#include <string>
#include <sys/types.h>

namespace sievix::testing {

// A fresh folder under the system's temporary folder, removed with everything in it (even
// after a test took its write permission away). Throws when no folder can be made, which
// fails the test that wanted it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The path of the entry of that name in the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Replaces the file's contents with bytes exactly; throws when it cannot.
void WriteFile(const std::string& path, const std::string& bytes);
// The file's whole contents; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// True for anything at the path, a dangling symbolic link included.
bool Exists(const std::string& path);

// Waits up to ten seconds for the file at path, which another process writes, to hold exactly
// expected; what it holds then (empty when it is not there). A file's being there says nothing
// of what it holds yet: wait for its content.
std::string ContentOnceItHolds(const std::string& path, const std::string& expected);

// Sets LC_ALL for the scope; Active() is false when the locale is not installed.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool Active() const { return active_; }

 private:
  std::string previous_;
  bool active_;
};

// Sets an environment variable (or, with nullptr, removes it) for the scope and puts the old
// value back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// How many descriptors the process has open, to show that something closed what it opened.
int OpenDescriptors();
// How many threads the process runs, to show that something started none it did not need.
int RunningThreads();

// The user and group "nobody", for files that root gives away in a test.
inline constexpr uid_t kNobody = 65534;

}  // namespace sievix::testing
