/*
 * Opens the run's input and output descriptors and moves bytes through them. InputFile records,
 * once at construction, whether its descriptor is a regular file, its size, device and inode;
 * Create and StandardOutput compare those with the output to refuse writing over the input. Read
 * can give up while waiting on a pipe when a stop descriptor becomes readable, and ReadAt reads by
 * offset with pread. Output pieces go out through writev, and a file that Create made is removed
 * by the destructor unless Close succeeded first.
 */
#include "filter/text_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sievix::filter {

namespace {

// Both must be regular files, so a pipe or terminal shared by input and output never counts as the
// same file.
bool SameRegularFile(const struct stat& output, const InputFile& input) {
  return input.IsRegularFile() && S_ISREG(output.st_mode) && output.st_dev == input.Device() &&
         output.st_ino == input.Inode();
}

FilterError OutputIsInput(const std::string& path) {
  return FilterError(FilterErrorKind::OutputIsInput, path,
                     "it is the input file; choose another output file");
}

FilterError NotOrdinaryFile(const std::string& path) {
  return FilterError(FilterErrorKind::NotOrdinaryFile, path,
                     "it is not an ordinary file but a pipe, a device or a socket");
}

}  // namespace

FilterError::FilterError(FilterErrorKind kind, std::string path, std::string reason,
                         int systemError)
    : std::runtime_error(path + ": " + reason),
      kind_(kind),
      systemError_(systemError),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

FilterError FilterError::FromSystem(std::string path, int systemError) {
  return FilterError(FilterErrorKind::System, std::move(path), std::strerror(systemError),
                     systemError);
}

InputFile::InputFile(platform::UniqueFd owned, int descriptor, std::string path)
    : owned_(std::move(owned)), descriptor_(descriptor), path_(std::move(path)) {
  // fstat on the open descriptor, so these facts describe what was opened even if the path changes
  // later.
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0)
    throw FilterError::FromSystem(path_, errno);
  // Opening a directory read-only succeeds, so it is refused here with EISDIR, as a failed read
  // would report it.
  if (S_ISDIR(info.st_mode))
    throw FilterError::FromSystem(path_, EISDIR);
  isRegular_ = S_ISREG(info.st_mode);
  knownSize_ = isRegular_ ? info.st_size : -1;
  device_ = info.st_dev;
  inode_ = info.st_ino;
}

InputFile InputFile::Open(const std::string& path) {
  platform::UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!descriptor.Valid())
    throw FilterError::FromSystem(path, errno);
  const int fd = descriptor.Get();
  return InputFile(std::move(descriptor), fd, path);
}

InputFile InputFile::StandardInput() {
  return InputFile(platform::UniqueFd(), STDIN_FILENO, "standard input");
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    // A file's read never waits for a writer; a pipe's may, for ever.
    if (stopDescriptor_ >= 0 && !isRegular_) {
      pollfd waits[2] = {{descriptor_, POLLIN, 0}, {stopDescriptor_, POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        throw FilterError::FromSystem(path_, errno);
      }
      if ((waits[1].revents & POLLIN) != 0)
        throw FilterError(FilterErrorKind::Stopped, path_, "the run was stopped");
    }
    const ssize_t got = ::read(descriptor_, buffer, size);
    if (got >= 0) {
      bytesRead_ += static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    // EINTR loops back to poll as well, not just to read.
    if (errno != EINTR)
      throw FilterError::FromSystem(path_, errno);
  }
}

std::size_t InputFile::ReadAt(char* buffer, std::size_t size, std::uint64_t offset) const {
  std::size_t done = 0;
  // Short reads are continued; a zero read ends early. For example, 100 bytes asked 40 bytes
  // before the end return 40.
  while (done < size) {
    const ssize_t got =
        ::pread(descriptor_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got == 0)
      break;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      throw FilterError::FromSystem(path_, errno);
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

OutputFile::OutputFile(platform::UniqueFd owned, int descriptor, std::string path)
    : owned_(std::move(owned)), descriptor_(descriptor), path_(std::move(path)) {}

OutputFile OutputFile::Create(const std::string& path, ExistingOutput existing,
                              const InputFile& input, OutputKinds kinds) {
  // Opened without truncation first, so that the input is never emptied by mistake.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  // O_EXCL makes success mean this call made the file, which decides later whether a failed run
  // may remove it.
  int descriptor = ::open(path.c_str(), flags | O_EXCL, 0666);
  bool created = descriptor >= 0;
  bool throughLink = false;  // made at the end of a symbolic link that led nowhere
  if (!created && errno == EEXIST) {
    // A device or a pipe is written to, never replaced, so only files are refused.
    struct stat existingInfo {};
    // stat follows links, so ENOENT after EEXIST means the name is a symbolic link to nothing;
    // that counts as a file and is refused under Refuse.
    const bool leadsNowhere = ::stat(path.c_str(), &existingInfo) != 0 && errno == ENOENT;
    const bool isFile = leadsNowhere || S_ISREG(existingInfo.st_mode);
    if (existing == ExistingOutput::Refuse && isFile) {
      if (SameRegularFile(existingInfo, input))
        throw OutputIsInput(path);
      throw FilterError(FilterErrorKind::OutputExists, path, "the file exists already");
    }
    // Opening a pipe without a reader would wait for one.
    const int noWaiting = kinds == OutputKinds::OrdinaryFilesOnly ? O_NONBLOCK : 0;
    // No O_TRUNC: nothing is emptied until every check below has passed. O_NONBLOCK turns opening
    // a FIFO without a reader into ENXIO instead of a wait.
    descriptor = ::open(path.c_str(), flags | noWaiting, 0666);
    if (descriptor < 0 && errno == ENXIO && noWaiting != 0)
      throw NotOrdinaryFile(path);
    // Opening through a link to nothing creates its target, so only then did this branch make a
    // file.
    created = throughLink = descriptor >= 0 && leadsNowhere;
  }
  if (descriptor < 0)
    throw FilterError::FromSystem(path, errno);
  OutputFile output(platform::UniqueFd(descriptor), descriptor, path);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0)
    throw FilterError::FromSystem(path, errno);
  if (created) {
    output.created_ = true;
    // Device and inode let RemoveIfCreated recognise this exact file later.
    output.device_ = info.st_dev;
    output.inode_ = info.st_ino;
    // What a failed run removes is the file it made, not the link that led to it.
    if (throughLink) {
      // If realpath fails, removalPath_ stays empty and removal uses path_.
      if (char* target = ::realpath(path.c_str(), nullptr)) {
        output.removalPath_ = target;
        std::free(target);
      }
    }
  }
  // Checked again on the opened object, which catches Replace of the input and links to it. Any
  // throw from here destroys output unclosed, so a file this call made is removed.
  if (SameRegularFile(info, input))
    throw OutputIsInput(path);
  if (kinds == OutputKinds::OrdinaryFilesOnly) {
    if (!S_ISREG(info.st_mode))
      throw NotOrdinaryFile(path);
    // Once the file is known to be regular, O_NONBLOCK is cleared so that later writes behave as
    // ordinary blocking writes.
    const int statusFlags = ::fcntl(descriptor, F_GETFL);
    if (statusFlags < 0 || ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0)
      throw FilterError::FromSystem(path, errno);
  }
  // Truncation comes last and only for regular files; a device or pipe is written to as it is.
  if (S_ISREG(info.st_mode) && ::ftruncate(descriptor, 0) != 0)
    throw FilterError::FromSystem(path, errno);
  return output;
}

OutputFile OutputFile::StandardOutput(const InputFile& input) {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0)
    throw FilterError::FromSystem("standard output", errno);
  if (SameRegularFile(info, input))
    throw OutputIsInput("standard output");
  return OutputFile(platform::UniqueFd(), STDOUT_FILENO, "standard output");
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : owned_(std::move(other.owned_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      created_(std::exchange(other.created_, false)),
      removalPath_(std::move(other.removalPath_)),
      closed_(other.closed_),
      device_(other.device_),
      inode_(other.inode_) {}

OutputFile::~OutputFile() {
  // The descriptor is closed before the file can be unlinked.
  owned_.Reset();
  if (!closed_)
    RemoveIfCreated();
}

void OutputFile::RemoveIfCreated() noexcept {
  if (!created_)
    return;
  // Only the file this run made: not one that has taken its name since.
  const std::string& path = removalPath_.empty() ? path_ : removalPath_;
  struct stat info {};
  // lstat does not follow a link now standing at the path; only an entry with the recorded device
  // and inode is unlinked.
  if (::lstat(path.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
    ::unlink(path.c_str());
}

void OutputFile::Write(OutputPieces& pieces) {
  constexpr std::size_t kMostAtOnce = 1024;  // what one writev takes (IOV_MAX)
  std::vector<iovec>& left = pieces.pieces_;
  // Emptied however the writing ends.
  struct Emptied {
    std::vector<iovec>& pieces;
    ~Emptied() { pieces.clear(); }
  } emptied{left};
  std::size_t first = 0;
  while (first < left.size()) {
    const auto count = static_cast<int>(std::min(left.size() - first, kMostAtOnce));
    const ssize_t written = ::writev(descriptor_, left.data() + first, count);
    // A zero write is reported as EIO, since retrying it could loop for ever.
    if (written <= 0) {
      if (written < 0 && errno == EINTR)
        continue;
      throw FilterError::FromSystem(path_, written < 0 ? errno : EIO);
    }
    // The system may take less than all (a pipe, a signal): go on after what it took.
    auto taken = static_cast<std::size_t>(written);
    // Example: pieces of 10, 20 and 5 bytes and 25 written: the first piece is dropped, leaving
    // 15, and the second starts 15 bytes on with 5 left.
    while (first < left.size() && taken >= left[first].iov_len)
      taken -= left[first++].iov_len;
    if (taken > 0) {
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + taken;
      left[first].iov_len -= taken;
    }
  }
}

void OutputFile::Close() {
  // Standard output is closed too: some failures only show when the file is closed.
  const int descriptor = std::exchange(descriptor_, -1);
  // Without an owned descriptor the raw one, standard output, is wrapped so that it is closed as
  // well.
  platform::UniqueFd closing(owned_.Valid() ? owned_.Release() : descriptor);
  if (const int error = closing.Close(); error != 0)
    throw FilterError::FromSystem(path_, error);
  // Set only after a successful close; on failure the destructor still removes a file Create made.
  closed_ = true;
}

}  // namespace sievix::filter
