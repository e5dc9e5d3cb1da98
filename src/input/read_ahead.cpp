#include "input/read_ahead.h"

#include "input/input_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace sievix::filter {

namespace {

// Four blocks the size of a run's reads: enough to keep both cores busy, and a flat megabyte
// whatever the source makes of its input.
constexpr std::size_t kBlockSize = kDefaultReadSize;
constexpr std::size_t kBlocks = 4;

struct Block {
  std::unique_ptr<char[]> bytes;  // made when the block is first filled: a short text takes one
  std::size_t size = 0;           // 0 at the end of the source or at its failure
  std::size_t taken = 0;          // by the reader
  std::uint64_t fileBytesRead = 0;
  std::exception_ptr failure;
};

}  // namespace

class ReadAhead::Thread {
 public:
  Thread(ByteSource& source, InputFile& file)
      : source_(source), file_(file), wake_(::eventfd(0, EFD_CLOEXEC)) {
    if (wake_ < 0)
      throw std::system_error(errno, std::generic_category());
    file_.StopWaitingWhenReadable(wake_);
    try {
      thread_ = std::thread([this] { Fill(); });
    } catch (...) {
      file_.StopWaitingWhenReadable(-1);
      ::close(wake_);
      throw;
    }
  }

  ~Thread() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    fillerWaits_.notify_one();
    // Wakes a read that waits for a pipe's writer.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wake_, &one, sizeof one);
    thread_.join();
    file_.StopWaitingWhenReadable(-1);
    ::close(wake_);
  }

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  std::size_t Read(char* buffer, std::size_t size) {
    Block& block = blocks_[next_];
    {
      std::unique_lock lock(mutex_);
      readerWaits_.wait(lock, [&] { return filled_ > 0; });
    }
    // The block is the reader's until it gives it back. At the end, every byte of the file
    // that was read counts, those that gave no text (a byte-order mark alone) too.
    if (block.size == 0) {
      if (block.failure)
        std::rethrow_exception(block.failure);
      fileBytesRead_ = block.fileBytesRead;
      return 0;
    }
    const std::size_t given = std::min(size, block.size - block.taken);
    std::memcpy(buffer, block.bytes.get() + block.taken, given);
    block.taken += given;
    fileBytesRead_ = block.fileBytesRead;
    if (block.taken == block.size) {
      {
        const std::lock_guard lock(mutex_);
        --filled_;
      }
      next_ = (next_ + 1) % kBlocks;
      fillerWaits_.notify_one();
    }
    return given;
  }

  std::uint64_t FileBytesRead() const { return fileBytesRead_; }

 private:
  void Fill() {
    for (std::size_t index = 0;; index = (index + 1) % kBlocks) {
      {
        std::unique_lock lock(mutex_);
        fillerWaits_.wait(lock, [&] { return stopping_ || filled_ < kBlocks; });
        if (stopping_)
          return;
      }
      Block& block = blocks_[index];
      block.taken = 0;
      try {
        if (block.bytes == nullptr)
          block.bytes = std::make_unique_for_overwrite<char[]>(kBlockSize);
        block.size = source_.Read(block.bytes.get(), kBlockSize);
      } catch (...) {
        block.size = 0;
        block.failure = std::current_exception();
      }
      block.fileBytesRead = file_.BytesRead();
      const bool last = block.size == 0;
      {
        const std::lock_guard lock(mutex_);
        ++filled_;
      }
      readerWaits_.notify_one();
      if (last)
        return;
    }
  }

  ByteSource& source_;
  InputFile& file_;
  int wake_;
  std::array<Block, kBlocks> blocks_;
  std::size_t next_ = 0;  // the reader's block
  std::uint64_t fileBytesRead_ = 0;
  std::mutex mutex_;
  std::condition_variable fillerWaits_;
  std::condition_variable readerWaits_;
  std::size_t filled_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

std::unique_ptr<ReadAhead> ReadAhead::Start(ByteSource& source, InputFile& file) {
  try {
    return std::unique_ptr<ReadAhead>(new ReadAhead(std::make_unique<Thread>(source, file)));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

ReadAhead::ReadAhead(std::unique_ptr<Thread> thread) : thread_(std::move(thread)) {}

ReadAhead::~ReadAhead() = default;

std::size_t ReadAhead::Read(char* buffer, std::size_t size) {
  return thread_->Read(buffer, size);
}

std::uint64_t ReadAhead::FileBytesRead() const {
  return thread_->FileBytesRead();
}

}  // namespace sievix::filter
