#pragma once
// The files of a filter run: an input read in large blocks, and an output that writes gathered
// pieces of them without copying. Both close
// themselves; every failure throws FilterError with the file's name and the reason.

#include "filter/byte_source.h"
#include "filter/filter_run.h"
#include "platform/posix/unfinished_files.h"
#include "platform/posix/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>
#include <vector>

namespace sievix::filter {

// The bytes [begin, end) of a file, by their offsets.
struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The input as the system gives it: every byte of the input comes in through this one class.
class InputFile : public ByteSource {
 public:
  static InputFile Open(const std::string& path);
  static InputFile StandardInput();  // named "standard input" in messages

  InputFile(InputFile&& other) noexcept = default;
  InputFile& operator=(InputFile&&) = delete;

  // Reads up to size bytes into buffer; 0 only at the end of the input.
  std::size_t Read(char* buffer, std::size_t size) override;
  // The bytes Read has returned so far; after ReadOnlyRange, the offset in the file Read has
  // reached.
  std::uint64_t BytesRead() const { return bytesRead_; }
  // From now on Read reads the bytes of range and then ends, as if the file held them alone: for
  // a run over a part of an ordinary file. BytesRead starts at its beginning.
  void ReadOnlyRange(ByteRange range);
  // From now on, a Read that waits for a pipe or a terminal gives up with a Stopped error as soon
  // as the descriptor becomes readable: for a reader on another thread, which could otherwise
  // wait for a writer that never comes. -1 waits as before.
  void StopWaitingWhenReadable(int descriptor) { stopDescriptor_ = descriptor; }

  // Reads up to size bytes from offset on, as many as there are (fewer only at the end of the
  // file, or of the range that ReadOnlyRange set), without moving the file's position. Threads
  // may read at once.
  std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) const;

  const std::string& Path() const { return path_; }
  int Descriptor() const { return descriptor_; }
  // The input's size when it is a regular file, else -1.
  off_t KnownSize() const { return knownSize_; }
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }
  bool IsRegularFile() const { return isRegular_; }
  // An ordinary file this program opened by its path, so that reading it at any offset reads
  // what the run is asked to read (standard input may have been read into already).
  bool ReadableAtAnyOffset() const { return owned_.Valid() && isRegular_; }

 private:
  InputFile(platform::UniqueFd owned, int descriptor, std::string path);

  platform::UniqueFd owned_;  // not for standard input, which stays open
  int descriptor_;
  std::string path_;
  off_t knownSize_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool isRegular_ = false;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t readEnd_ = UINT64_MAX;  // where Read ends
  int stopDescriptor_ = -1;
};

enum class ExistingOutput { Replace, Refuse };
// Any: pipes and devices are written to as they are. OrdinaryFilesOnly: they are refused
// (NotOrdinaryFile) without waiting for a pipe's reader, for callers that must never block.
enum class OutputKinds { Any, OrdinaryFilesOnly };

// Bytes to be written, gathered without copying them: each piece points into memory that must
// stay as it is until the pieces are written.
class OutputPieces {
 public:
  // A piece that continues the last one joins it.
  void Add(const char* data, std::size_t size) {
    if (size == 0)
      return;
    if (!pieces_.empty() &&
        static_cast<const char*>(pieces_.back().iov_base) + pieces_.back().iov_len == data) {
      pieces_.back().iov_len += size;
      return;
    }
    pieces_.push_back({const_cast<char*>(data), size});
  }

  bool Empty() const { return pieces_.empty(); }

 private:
  friend class OutputFile;
  friend class TextOutput;
  std::vector<iovec> pieces_;
};

class OutputFile {
 public:
  // Creates the file, or empties it when it exists and existing is Replace. Refuses, before
  // anything is emptied, a file that is the input itself (compared by device and inode), and an
  // ordinary file that another run is writing (OutputBusy): the file is locked for as long as it
  // is open, so two runs never write one file at once. A symbolic link that leads nowhere stays:
  // the file is made where it leads.
  static OutputFile Create(const std::string& path, ExistingOutput existing, const InputFile& input,
                           OutputKinds kinds = OutputKinds::Any);
  static OutputFile StandardOutput(const InputFile& input);  // "standard output" in messages

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  // An output that was never closed without failure belongs to a run that failed: it is closed
  // without reporting and, if Create made it, removed, so that no half-written file looks like
  // a result. An output that existed before is left as the run wrote it. Until then a file that
  // Create made is also on the list of unfinished files that an interrupted program removes
  // (platform/posix/unfinished_files.h).
  ~OutputFile();

  // Writes the pieces in order, in one system call where the system takes them all, and
  // empties them.
  void Write(OutputPieces& pieces);

  // Closes the file; reports every failure. Once it has succeeded the file is a result, no
  // longer one that an interruption removes.
  void Close();

  const std::string& Path() const { return path_; }
  // Whether the file did not exist before Create made it.
  bool Created() const { return created_; }

 private:
  OutputFile(platform::UniqueFd owned, int descriptor, std::string path);
  static std::optional<OutputFile> TryMake(platform::UniqueFd& folder, const std::string& name,
                                           const std::string& path);
  static std::optional<OutputFile> TryOpenExisting(platform::UniqueFd& folder,
                                                   const std::string& name, const std::string& path,
                                                   const InputFile& input, OutputKinds kinds);
  void RemoveIfCreated() noexcept;

  platform::UniqueFd owned_;  // not for standard output, which the program keeps
  int descriptor_;
  std::string path_;
  bool created_ = false;
  // Where the file Create made lies: the folder, held open, and the name in it, so that only
  // that file is ever removed, wherever the path may lead by then.
  platform::UniqueFd folder_;
  std::string name_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  platform::UnfinishedFile unfinished_;
  bool closed_ = false;  // Close succeeded
};

}  // namespace sievix::filter
