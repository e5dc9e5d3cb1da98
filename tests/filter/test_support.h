#pragma once
// Small helpers shared by the engine's tests: a temporary folder, whole-file reads and writes,
// and a scoped locale.

#include <string>

namespace sievix::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Sets LC_ALL for the scope; Active() is false when the locale is not installed.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  bool Active() const { return active_; }

 private:
  std::string previous_;
  bool active_;
};

}  // namespace sievix::testing
