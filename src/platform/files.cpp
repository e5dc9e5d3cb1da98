/*
 * Answers file-system questions and does small file actions through POSIX calls and
 * std::filesystem. Failure comes back as false, empty or nullopt, never as an exception, and a
 * folder scan stops quietly at its first error.
 */
#include "platform/files.h"

#include "platform/ascii_text.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sievix::platform {

namespace fs = std::filesystem;

bool OrdinaryFileExists(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to an ordinary file counts as one.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link still exists.
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

bool CreateFolder(const std::string& path) {
  // The mode 0777 is narrowed by the process umask.
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool FolderHoldsFileEndingIn(const std::string& folder, std::string_view suffix) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Skipping names shorter than suffix keeps the substr below in range: for "a.INI" and ".ini",
    // substr(1) gives ".INI", which is equal ignoring case.
    if (name.empty() || name.front() == '.' || name.size() < suffix.size())
      continue;
    if (!EqualIgnoringAsciiCase(std::string_view(name).substr(name.size() - suffix.size()), suffix))
      continue;
    // This follows links, so a folder named "x.ini" does not count, but a link to a file does.
    if (OrdinaryFileExists(it->path().string()))
      return true;
  }
  return false;
}

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
    // The first match in the file system's listing order, returned in the entry's own spelling.
    if (EqualIgnoringAsciiCase(entry, name))
      return entry;
  }
  return std::nullopt;
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  std::error_code error;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
}

bool DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

std::optional<std::chrono::system_clock::time_point> LastModified(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  // The seconds and nanoseconds of st_mtim are summed, then cast to the system clock's tick.
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

std::string ExecutablePath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace sievix::platform
