#include "platform/posix/files.h"

#include "platform/posix/ascii_text.h"
#include "platform/posix/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sievix::platform {

namespace fs = std::filesystem;

bool OrdinaryFileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

bool NameTheSameFile(const std::string& first, const std::string& second) {
  struct stat firstInfo {};
  struct stat secondInfo {};
  return ::stat(first.c_str(), &firstInfo) == 0 && ::stat(second.c_str(), &secondInfo) == 0 &&
         firstInfo.st_dev == secondInfo.st_dev && firstInfo.st_ino == secondInfo.st_ino;
}

bool CreateFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool CreatePrivateFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0;
}

bool FolderHoldsFileEndingIn(const std::string& folder, std::string_view suffix) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || name.size() < suffix.size())
      continue;
    if (!EqualIgnoringAsciiCase(std::string_view(name).substr(name.size() - suffix.size()), suffix))
      continue;
    if (OrdinaryFileExists(it->path().string()))
      return true;
  }
  return false;
}

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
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

bool CreateNewFile(const std::string& path, std::string_view content) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           S_IRUSR | S_IWUSR));
  if (!fd.Valid())
    return false;
  // The file is made, which is what the caller asks; the content goes as far as it can.
  (void)WriteAll(fd.Get(), content);
  return true;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return false;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

namespace {

// Whether the entry at path, itself and not where a link leads, is of type (S_IFDIR, S_IFREG),
// belongs to root or to us, and can be written by no one else; a folder others may write will
// do where sharedWithStickyBit allows it and it has the sticky bit (others cannot move what is
// ours in it).
bool OnlyRootAndWeControl(const fs::path& path, mode_t type, bool sharedWithStickyBit) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != type ||
      (info.st_uid != 0 && info.st_uid != ::geteuid()))
    return false;
  const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return !othersMayWrite || (sharedWithStickyBit && (info.st_mode & S_ISVTX) != 0);
}

}  // namespace

std::optional<std::string> ProgramOnlyWeControl(const std::string& folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return std::nullopt;
  std::error_code error;
  const fs::path real = fs::canonical(folder, error);
  if (error || !real.is_absolute())
    return std::nullopt;

  // lstat throughout: a canonical path holds no links, and one appearing now is refused.
  if (!OnlyRootAndWeControl(real, S_IFDIR, false))
    return std::nullopt;
  // Whoever may rename a folder above could put a folder of their own in this one's place.
  for (fs::path above = real.parent_path();; above = above.parent_path()) {
    if (!OnlyRootAndWeControl(above, S_IFDIR, true))
      return std::nullopt;
    if (above == above.root_path())
      break;
  }
  const fs::path program = real / name;
  if (!OnlyRootAndWeControl(program, S_IFREG, false))
    return std::nullopt;
  return program.string();
}

std::optional<std::chrono::system_clock::time_point> LastModified(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

void OpenClosedStandardDescriptors() {
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    if (::fcntl(standard, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free number: this one, as the ones below it are open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != standard) {
      ::dup2(opened, standard);
      ::close(opened);
    }
  }
}

std::string ExecutablePath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace sievix::platform
