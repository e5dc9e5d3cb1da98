/*
 * Wraps one descriptor, opened by path or standard input, and records at construction whether it
 * is a regular file, its size, its identity and its current offset. Read reads on in order up to
 * readEnd_, which ReadOnlyRange can lower, and ReadAt reads with pread without moving the
 * position. Both treat a zero-byte read as an end and ask CheckEndAt whether the file shrank,
 * which throws InputChanged.
 */
#include "input/input_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sievix::filter {

InputFile::InputFile(platform::UniqueFd owned, int descriptor, std::string path)
    : owned_(std::move(owned)), descriptor_(descriptor), path_(std::move(path)) {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0)
    throw FilterError::FromSystem(path_, errno);
  if (S_ISDIR(info.st_mode))
    throw FilterError::FromSystem(path_, EISDIR);
  isRegular_ = S_ISREG(info.st_mode);
  // -1 for anything but a regular file, so CheckEndAt returns early before its cast to unsigned
  // could matter.
  knownSize_ = isRegular_ ? info.st_size : -1;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  if (isRegular_) {
    // Standard input may already be partly read; a failed lseek (-1) counts as offset 0.
    const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
    position_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  }
}

void InputFile::CheckEndAt(std::uint64_t offset) const {
  // Only an end before both the size at opening and the range's end counts. For example, with size
  // 1000 and no range, a zero read at 600 checks the size again and throws only if the file is now
  // smaller.
  if (!isRegular_ || offset >= std::min(static_cast<std::uint64_t>(knownSize_), readEnd_))
    return;
  struct stat info {};
  if (::fstat(descriptor_, &info) == 0 && info.st_size < knownSize_)
    throw InputChanged(path_);
}

InputFile InputFile::Open(const std::string& path) {
  platform::UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!descriptor.Valid())
    throw FilterError::FromSystem(path, errno);
  const int fd = descriptor.Get();
  return InputFile(std::move(descriptor), fd, path);
}

InputFile InputFile::OpenWithoutWaiting(const std::string& path) {
  // O_NONBLOCK keeps open from waiting for a FIFO's writer; it is cleared at once so that reads
  // block as Open's do.
  platform::UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!descriptor.Valid())
    throw FilterError::FromSystem(path, errno);
  const int fd = descriptor.Get();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    throw FilterError::FromSystem(path, errno);
  return InputFile(std::move(descriptor), fd, path);
}

InputFile InputFile::StandardInput() {
  return InputFile(platform::UniqueFd(), STDIN_FILENO, "standard input");
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  // Clamped to what is left of the range: readEnd_ 500 and bytesRead_ 480 give at most 20 bytes.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, readEnd_ - bytesRead_));
  if (size == 0)
    return 0;
  for (;;) {
    // A file's read never waits for a writer; a pipe's may, for ever.
    if (stopDescriptor_ >= 0 && !isRegular_) {
      pollfd waits[2] = {{descriptor_, POLLIN, 0}, {stopDescriptor_, POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        throw FilterError::FromSystem(path_, errno);
      }
      // When the stop descriptor and the input are both readable, stopping wins.
      if ((waits[1].revents & POLLIN) != 0)
        throw FilterError(FilterErrorKind::Stopped, path_, "the run was stopped");
    }
    const ssize_t got = ::read(descriptor_, buffer, size);
    if (got >= 0) {
      if (got == 0)
        CheckEndAt(position_);
      bytesRead_ += static_cast<std::uint64_t>(got);
      position_ += static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR)
      throw FilterError::FromSystem(path_, errno);
  }
}

void InputFile::ReadOnlyRange(ByteRange range) {
  if (::lseek(descriptor_, static_cast<off_t>(range.begin), SEEK_SET) < 0)
    throw FilterError::FromSystem(path_, errno);
  // BytesRead starts at the range's file offset, not at zero.
  bytesRead_ = position_ = range.begin;
  // An end before the begin leaves an empty range.
  readEnd_ = std::max(range.begin, range.end);
}

std::size_t InputFile::ReadAt(char* buffer, std::size_t size, std::uint64_t offset) const {
  if (offset >= readEnd_)
    return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, readEnd_ - offset));
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(descriptor_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got == 0) {
      CheckEndAt(offset + done);
      break;
    }
    if (got < 0) {
      if (errno == EINTR)
        continue;
      throw FilterError::FromSystem(path_, errno);
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace sievix::filter
