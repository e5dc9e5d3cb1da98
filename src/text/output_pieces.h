#pragma once
// Kept lines on their way out, gathered without copying them: the search adds pieces of the
// blocks it was given, the output stage writes them.

#include <cstddef>
#include <span>
#include <sys/uio.h>
#include <vector>

namespace sievix::filter {

// Each piece points into memory that must stay as it is until the pieces are written.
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
  // In order, as writev takes them.
  std::span<iovec> Pieces() { return pieces_; }
  void Clear() { pieces_.clear(); }

 private:
  std::vector<iovec> pieces_;
};

}  // namespace sievix::filter
