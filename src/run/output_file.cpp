#include "run/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sievix::filter {

namespace {

// The input that output is; nullptr when it is none of them.
const InputIdentity* InputItIs(const struct stat& output, InputIdentities inputs) {
  if (!S_ISREG(output.st_mode))
    return nullptr;
  const FileIdentity identity{output.st_dev, output.st_ino};
  const auto found = std::find_if(inputs.begin(), inputs.end(), [&](const InputIdentity& input) {
    return input.identity == identity;
  });
  return found != inputs.end() ? &*found : nullptr;
}

// The identity of input, when it is an ordinary file, as a list of one.
InputIdentities IdentityOf(const InputFile& input, std::optional<InputIdentity>& identity) {
  if (const std::optional<FileIdentity> file = input.Identity())
    identity = InputIdentity{*file, {}};
  return identity ? InputIdentities(&*identity, 1) : InputIdentities();
}

FilterError OutputIsInput(const std::string& path, const InputIdentity& input) {
  return FilterError(FilterErrorKind::OutputIsInput, path,
                     (input.name.empty() ? std::string("it is the input file")
                                         : "it is the input " + std::string(input.name)) +
                         "; choose another output file");
}

FilterError NotOrdinaryFile(const std::string& path) {
  return FilterError(FilterErrorKind::NotOrdinaryFile, path,
                     "it is not an ordinary file but a pipe, a device or a socket");
}

}  // namespace

OutputFile::OutputFile(platform::UniqueFd owned, int descriptor, std::string path)
    : owned_(std::move(owned)), descriptor_(descriptor), path_(std::move(path)) {}

namespace {

// As many symbolic links as the system itself follows in one path.
constexpr int kMostLinksFollowed = 40;

FilterError OutputBusy(const std::string& path) {
  return FilterError(FilterErrorKind::OutputBusy, path, "it is being written by another run");
}

// A path as the folder that holds its last name, and that name.
struct PlaceInFolder {
  std::string folder;
  std::string name;
};

PlaceInFolder SplitLastName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The folder, opened only to reach names in it, relative to base (a folder's descriptor or
// AT_FDCWD).
platform::UniqueFd OpenFolder(int base, const std::string& folder, const std::string& path) {
  platform::UniqueFd opened(::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!opened.Valid())
    throw FilterError::FromSystem(path, errno);
  return opened;
}

// Takes the run's lock on an open ordinary file. False when another holds it. A file system
// that keeps no locks cannot tell; the run goes on there as it always has.
bool TakeLock(int descriptor) {
  for (;;) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
      return true;
    if (errno != EINTR)
      return errno != EWOULDBLOCK;
  }
}

// Whether name in folder still leads to the open file: a run that held the file may have
// removed it between our open and our lock.
bool StillThere(int folder, const std::string& name, const struct stat& opened) {
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, 0) == 0 && info.st_dev == opened.st_dev &&
         info.st_ino == opened.st_ino;
}

// Moves folder and name on to where the symbolic link name leads; leaves them when name is no
// link (any more). Follows the link only where the system would: in a folder that everyone may
// write and only owners may clear (such as /tmp), a link that neither we nor the folder's owner
// made leads nowhere, so that no one can have a run's output made where they choose.
void FollowLink(platform::UniqueFd& folder, std::string& name, const std::string& path) {
  struct stat link {};
  if (::fstatat(folder.Get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(link.st_mode))
    return;
  struct stat holder {};
  if (::fstat(folder.Get(), &holder) != 0)
    throw FilterError::FromSystem(path, errno);
  if ((holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0 &&
      link.st_uid != ::geteuid() && link.st_uid != holder.st_uid)
    throw FilterError::FromSystem(path, EACCES);
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folder.Get(), name.c_str(), target.data(), target.size());
  if (length < 0)
    return;
  if (static_cast<std::size_t>(length) >= target.size())
    throw FilterError::FromSystem(path, ENAMETOOLONG);
  target.resize(static_cast<std::size_t>(length));
  PlaceInFolder place = SplitLastName(target);
  if (place.name.empty())
    throw FilterError::FromSystem(path, EISDIR);
  // A target without a folder lies beside the link; a relative one counts from the link's folder.
  if (target.find('/') != std::string::npos)
    folder = OpenFolder(folder.Get(), place.folder, path);
  name = std::move(place.name);
}

}  // namespace

// Makes the file name in folder, when nothing stands there. Signals are held back from the
// making until the file is on the list of unfinished files, so that an interruption never finds
// a file of ours that it does not know of.
std::optional<OutputFile> OutputFile::TryMake(platform::UniqueFd& folder, const std::string& name,
                                              const std::string& path) {
  const platform::AsynchronousSignalsHeld held;
  const int descriptor =
      ::openat(folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    if (errno == EEXIST)
      return std::nullopt;
    throw FilterError::FromSystem(path, errno);
  }
  OutputFile output(platform::UniqueFd(descriptor), descriptor, path);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0)
    throw FilterError::FromSystem(path, errno);
  // Another run that opened the new file before we could lock it is writing it now: it is theirs.
  if (!TakeLock(descriptor))
    throw OutputBusy(path);
  output.created_ = true;
  output.device_ = info.st_dev;
  output.inode_ = info.st_ino;
  output.name_ = name;
  output.unfinished_ = platform::UnfinishedFile(folder.Get(), name, info.st_dev, info.st_ino);
  output.folder_ = std::move(folder);
  return output;
}

// Opens the file that stands at name in folder for the run to replace. Nothing when it has gone
// meanwhile, so that the caller makes it anew.
std::optional<OutputFile> OutputFile::TryOpenExisting(platform::UniqueFd& folder,
                                                      const std::string& name,
                                                      const std::string& path,
                                                      InputIdentities inputs, OutputKinds kinds) {
  // Opening a pipe without a reader would wait for one; the wait can be interrupted.
  const int noWaiting = kinds == OutputKinds::OrdinaryFilesOnly ? O_NONBLOCK : 0;
  const int descriptor = ::openat(folder.Get(), name.c_str(), O_WRONLY | O_CLOEXEC | noWaiting);
  if (descriptor < 0) {
    if (errno == ENOENT)
      return std::nullopt;
    if (errno == ENXIO && noWaiting != 0)
      throw NotOrdinaryFile(path);
    throw FilterError::FromSystem(path, errno);
  }
  OutputFile output(platform::UniqueFd(descriptor), descriptor, path);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0)
    throw FilterError::FromSystem(path, errno);
  if (const InputIdentity* input = InputItIs(info, inputs))
    throw OutputIsInput(path, *input);
  if (kinds == OutputKinds::OrdinaryFilesOnly) {
    if (!S_ISREG(info.st_mode))
      throw NotOrdinaryFile(path);
    const int statusFlags = ::fcntl(descriptor, F_GETFL);
    if (statusFlags < 0 || ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0)
      throw FilterError::FromSystem(path, errno);
  }
  // Pipes and devices are written as they are, by whoever writes them; files are ours alone.
  if (!S_ISREG(info.st_mode))
    return output;
  if (!TakeLock(descriptor))
    throw OutputBusy(path);
  if (!StillThere(folder.Get(), name, info))
    return std::nullopt;
  if (::ftruncate(descriptor, 0) != 0)
    throw FilterError::FromSystem(path, errno);
  return output;
}

OutputFile OutputFile::Create(const std::string& path, ExistingOutput existing,
                              const InputFile& input, OutputKinds kinds) {
  std::optional<InputIdentity> identity;
  return Create(path, existing, IdentityOf(input, identity), kinds);
}

OutputFile OutputFile::Create(const std::string& path, ExistingOutput existing,
                              InputIdentities inputs, OutputKinds kinds) {
  PlaceInFolder place = SplitLastName(path);
  if (place.name.empty())
    throw FilterError::FromSystem(path, EISDIR);
  platform::UniqueFd folder = OpenFolder(AT_FDCWD, place.folder, path);
  std::string& name = place.name;
  // Each turn makes the file, opens the one that stands there, or follows a link that leads
  // nowhere; a name that changes under us takes another turn.
  for (int turn = 0; turn <= kMostLinksFollowed; ++turn) {
    if (std::optional<OutputFile> made = TryMake(folder, name, path))
      return std::move(*made);
    struct stat info {};
    if (::fstatat(folder.Get(), name.c_str(), &info, 0) == 0) {
      // A device or a pipe is written to, never replaced, so only files are refused.
      if (existing == ExistingOutput::Refuse && S_ISREG(info.st_mode)) {
        if (const InputIdentity* input = InputItIs(info, inputs))
          throw OutputIsInput(path, *input);
        throw FilterError(FilterErrorKind::OutputExists, path, "the file exists already");
      }
      if (std::optional<OutputFile> opened = TryOpenExisting(folder, name, path, inputs, kinds))
        return std::move(*opened);
      continue;
    }
    if (errno != ENOENT)
      throw FilterError::FromSystem(path, errno);
    // A symbolic link that leads nowhere: a file stands there for the person who named it.
    struct stat link {};
    if (existing == ExistingOutput::Refuse &&
        ::fstatat(folder.Get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0)
      throw FilterError(FilterErrorKind::OutputExists, path, "the file exists already");
    FollowLink(folder, name, path);
  }
  throw FilterError::FromSystem(path, ELOOP);
}

OutputFile OutputFile::StandardOutput(const InputFile& input) {
  std::optional<InputIdentity> identity;
  return StandardOutput(IdentityOf(input, identity));
}

OutputFile OutputFile::StandardOutput(InputIdentities inputs) {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0)
    throw FilterError::FromSystem("standard output", errno);
  if (const InputIdentity* input = InputItIs(info, inputs))
    throw OutputIsInput("standard output", *input);
  return OutputFile(platform::UniqueFd(), STDOUT_FILENO, "standard output");
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : owned_(std::move(other.owned_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      created_(std::exchange(other.created_, false)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      device_(other.device_),
      inode_(other.inode_),
      unfinished_(std::move(other.unfinished_)),
      closed_(other.closed_) {}

OutputFile::~OutputFile() {
  // Removed before it is closed: until then the lock keeps another run from taking the file up
  // only to see it go.
  if (!closed_)
    RemoveIfCreated();
}

void OutputFile::RemoveIfCreated() noexcept {
  if (created_)
    platform::RemoveIfSameFile(folder_.Get(), name_.c_str(), device_, inode_);
}

void OutputFile::Write(OutputPieces& pieces) {
  constexpr std::size_t kMostAtOnce = 1024;  // what one writev takes (IOV_MAX)
  const std::span<iovec> left = pieces.Pieces();
  // Emptied however the writing ends.
  struct Emptied {
    OutputPieces& pieces;
    ~Emptied() { pieces.Clear(); }
  } emptied{pieces};
  std::size_t first = 0;
  while (first < left.size()) {
    const auto count = static_cast<int>(std::min(left.size() - first, kMostAtOnce));
    const ssize_t written = ::writev(descriptor_, left.data() + first, count);
    if (written <= 0) {
      if (written < 0 && errno == EINTR)
        continue;
      throw FilterError::FromSystem(path_, written < 0 ? errno : EIO);
    }
    // The system may take less than all (a pipe, a signal): go on after what it took.
    auto taken = static_cast<std::size_t>(written);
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
  platform::UniqueFd closing(owned_.Valid() ? owned_.Release() : descriptor);
  if (const int error = closing.Close(); error != 0)
    throw FilterError::FromSystem(path_, error);
  closed_ = true;
  unfinished_.Finish();
}

}  // namespace sievix::filter
