#include "filter/text_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sievix::filter {

namespace {

constexpr std::size_t kOutputBufferSize = 1 << 20;

[[noreturn]] void ThrowSystemError(const std::string& path, int error) {
  throw FilterError(path, std::strerror(error));
}

bool SameRegularFile(const struct stat& output, const InputFile& input) {
  return input.IsRegularFile() && S_ISREG(output.st_mode) && output.st_dev == input.Device() &&
         output.st_ino == input.Inode();
}

constexpr const char* kSameFileReason = "it is the input file; choose another output file";

}  // namespace

const char* const kExistsReason = "the file exists already";

FilterError::FilterError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

InputFile::InputFile(int descriptor, std::string path, bool owned)
    : descriptor_(descriptor), path_(std::move(path)), owned_(owned) {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) {
    const int error = errno;
    if (owned_)
      ::close(descriptor_);
    ThrowSystemError(path_, error);
  }
  if (S_ISDIR(info.st_mode)) {
    if (owned_)
      ::close(descriptor_);
    ThrowSystemError(path_, EISDIR);
  }
  isRegular_ = S_ISREG(info.st_mode);
  knownSize_ = isRegular_ ? info.st_size : -1;
  device_ = info.st_dev;
  inode_ = info.st_ino;
}

InputFile InputFile::Open(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    ThrowSystemError(path, errno);
  return InputFile(descriptor, path, true);
}

InputFile InputFile::StandardInput() {
  return InputFile(STDIN_FILENO, "standard input", false);
}

InputFile::InputFile(InputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      owned_(std::exchange(other.owned_, false)),
      knownSize_(other.knownSize_),
      device_(other.device_),
      inode_(other.inode_),
      isRegular_(other.isRegular_) {}

InputFile::~InputFile() {
  if (owned_ && descriptor_ >= 0)
    ::close(descriptor_);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer, size);
    if (got >= 0)
      return static_cast<std::size_t>(got);
    if (errno != EINTR)
      ThrowSystemError(path_, errno);
  }
}

OutputFile::OutputFile(int descriptor, std::string path, bool owned)
    : descriptor_(descriptor), path_(std::move(path)), owned_(owned), buffer_(kOutputBufferSize) {}

OutputFile OutputFile::Create(const std::string& path, ExistingOutput existing,
                              const InputFile& input) {
  // Opened without truncation first, so that the input is never emptied by mistake.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  int descriptor = ::open(path.c_str(), flags | O_EXCL, 0666);
  const bool created = descriptor >= 0;
  if (!created && errno == EEXIST) {
    // A device or a pipe is written to, never replaced, so only files are refused.
    struct stat existingInfo {};
    const bool isFile = ::stat(path.c_str(), &existingInfo) != 0 || S_ISREG(existingInfo.st_mode);
    if (existing == ExistingOutput::Refuse && isFile) {
      if (SameRegularFile(existingInfo, input))
        throw FilterError(path, kSameFileReason);
      throw FilterError(path, kExistsReason);
    }
    descriptor = ::open(path.c_str(), flags, 0666);
  }
  if (descriptor < 0)
    ThrowSystemError(path, errno);
  OutputFile output(descriptor, path, true);
  output.created_ = created;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0)
    ThrowSystemError(path, errno);
  if (SameRegularFile(info, input))
    throw FilterError(path, kSameFileReason);
  if (S_ISREG(info.st_mode) && ::ftruncate(descriptor, 0) != 0)
    ThrowSystemError(path, errno);
  return output;
}

OutputFile OutputFile::StandardOutput(const InputFile& input) {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0)
    ThrowSystemError("standard output", errno);
  if (SameRegularFile(info, input))
    throw FilterError("standard output", kSameFileReason);
  return OutputFile(STDOUT_FILENO, "standard output", false);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      owned_(std::exchange(other.owned_, false)),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)),
      created_(other.created_) {}

OutputFile::~OutputFile() {
  if (owned_ && descriptor_ >= 0)
    ::close(descriptor_);
}

void OutputFile::WriteThrough(const char* data, std::size_t size) {
  Flush();
  if (size >= buffer_.size()) {
    WriteAll(data, size);
  } else {
    std::memcpy(buffer_.data(), data, size);
    used_ = size;
  }
}

void OutputFile::Flush() {
  WriteAll(buffer_.data(), used_);
  used_ = 0;
}

void OutputFile::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor_, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      ThrowSystemError(path_, errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void OutputFile::Close() {
  Flush();
  // Standard output is closed too: some failures only show when the file is closed.
  const int descriptor = std::exchange(descriptor_, -1);
  owned_ = false;
  if (::close(descriptor) != 0)
    ThrowSystemError(path_, errno);
}

}  // namespace sievix::filter
