#pragma once
// The one error type of the engine: a kind for callers to branch on, the file concerned and the
// reason in words for people.

#include <stdexcept>
#include <string>

namespace sievix::filter {

enum class FilterErrorKind {
  System,           // the system refused an open, read, write or close: SystemError() says why
  OutputExists,     // the output exists and the caller asked not to replace it
  OutputIsInput,    // the output names the input file itself
  OutputBusy,       // another run (or program) holds the output's lock: it is writing the file
  NotOrdinaryFile,  // an output that must be an ordinary file is a pipe, device or socket
  LineTooLong,      // a line is longer than the run's limit
  OutOfMemory,      // the memory to hold a line could not be had
  Stopped,          // the run was stopped on request
  Archive,          // the input is an archive of files (zip, 7z, tar...), not a text file
  DamagedData,      // compressed data that is damaged, cut short or followed by other bytes
  MemoryLimit,      // compressed data that needs more memory to decompress than the run allows
  UnusableOperand,  // an operand holds a character that the input's encoding cannot hold
  InputChanged,     // the input file was cut short while the run read it
  CannotSplit,      // a part of an input was asked for that cannot be read in parts
  InvalidPattern,   // a pattern condition that the pattern engine refuses
  InputNamedTwice,  // an input that can be read only once (a pipe, a device) is named twice
};

class FilterError : public std::runtime_error {
 public:
  FilterError(FilterErrorKind kind, std::string path, std::string reason, int systemError = 0);
  // A System error with the system's own words for errno.
  static FilterError FromSystem(std::string path, int systemError);

  FilterErrorKind Kind() const { return kind_; }
  // The errno of a System error; 0 for the other kinds.
  int SystemError() const { return systemError_; }
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  FilterErrorKind kind_;
  int systemError_;
  std::string path_;
  std::string reason_;
};

// The input file was cut short while the run read it, so that what was read is not the file.
FilterError InputChanged(const std::string& inputPath);

}  // namespace sievix::filter
