#pragma once
// The files of a filter run: an input read in large blocks and a buffered output. Both close
// themselves; every failure throws FilterError with the file's name and the system's reason.

#include "filter/filter_run.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sievix::filter {

class InputFile {
 public:
  static InputFile Open(const std::string& path);
  static InputFile StandardInput();  // named "standard input" in messages

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  // Reads up to size bytes into buffer; 0 only at the end of the input.
  std::size_t Read(char* buffer, std::size_t size);

  const std::string& Path() const { return path_; }
  // The input's size when it is a regular file, else -1.
  off_t KnownSize() const { return knownSize_; }
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }
  bool IsRegularFile() const { return isRegular_; }

 private:
  InputFile(int descriptor, std::string path, bool owned);

  int descriptor_;
  std::string path_;
  bool owned_;
  off_t knownSize_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool isRegular_ = false;
};

enum class ExistingOutput { Replace, Refuse };

// The reason given when an existing output is refused.
extern const char* const kExistsReason;

class OutputFile {
 public:
  // Creates the file, or empties it when it exists and existing is Replace. Refuses, before
  // anything is emptied, a file that is the input itself (compared by device and inode).
  static OutputFile Create(const std::string& path, ExistingOutput existing,
                           const InputFile& input);
  static OutputFile StandardOutput(const InputFile& input);  // "standard output" in messages

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  // Closes without reporting: only for runs that failed already.
  ~OutputFile();

  void Write(const char* data, std::size_t size) {
    if (size > buffer_.size() - used_) {
      WriteThrough(data, size);
      return;
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }

  // Writes what is buffered and closes the file; reports every failure, close included.
  void Close();

  const std::string& Path() const { return path_; }
  // Whether the file did not exist before Create made it.
  bool Created() const { return created_; }

 private:
  OutputFile(int descriptor, std::string path, bool owned);
  void WriteThrough(const char* data, std::size_t size);
  void Flush();
  void WriteAll(const char* data, std::size_t size);

  int descriptor_;
  std::string path_;
  bool owned_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool created_ = false;
};

}  // namespace sievix::filter
