#pragma once
// The output file of a run: it writes gathered pieces of kept lines without copying them, locks
// the file while it writes, and removes a file it made when the run fails. Every failure throws
// FilterError with the file's name and the reason.

#include "input/input_file.h"
#include "platform/posix/unfinished_files.h"
#include "platform/posix/unique_fd.h"
#include "text/filter_error.h"
#include "text/output_pieces.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace sievix::filter {

enum class ExistingOutput { Replace, Refuse };
// Any: pipes and devices are written to as they are. OrdinaryFilesOnly: they are refused
// (NotOrdinaryFile) without waiting for a pipe's reader, for callers that must never block.
enum class OutputKinds { Any, OrdinaryFilesOnly };

// An ordinary file a run reads, that its output must not be, and its name for a refusal: empty
// for a run's one input, which is "the input file".
struct InputIdentity {
  FileIdentity identity;
  std::string_view name;
};
using InputIdentities = std::span<const InputIdentity>;

class OutputFile {
 public:
  // Creates the file, or empties it when it exists and existing is Replace. Refuses, before
  // anything is emptied, a file that is one of the inputs (compared by device and inode), and an
  // ordinary file that another run is writing (OutputBusy): the file is locked for as long as it
  // is open, so two runs never write one file at once. A symbolic link that leads nowhere stays:
  // the file is made where it leads.
  static OutputFile Create(const std::string& path, ExistingOutput existing, InputIdentities inputs,
                           OutputKinds kinds = OutputKinds::Any);
  static OutputFile Create(const std::string& path, ExistingOutput existing, const InputFile& input,
                           OutputKinds kinds = OutputKinds::Any);
  // "standard output" in messages
  static OutputFile StandardOutput(InputIdentities inputs);
  static OutputFile StandardOutput(const InputFile& input);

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
  // longer one that an interruption removes, and the program's outcome is settled as its own
  // (platform::SettleOutcome): an interruption that comes later changes nothing.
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
                                                   InputIdentities inputs, OutputKinds kinds);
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
