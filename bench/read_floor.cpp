// The floor under any filter run: a file's line ends counted with the engine's own vector pass
// and nothing else, the bytes taken either by read() in 256 KiB blocks or from a mapping of the
// whole file. bench/compare-with-ripgrep sets the rare-match runs beside the cheaper of the two.
//
// Usage: read_floor [--map] FILE

#include "search/block_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlock = 256 << 10;

int Fail(const char* path) {
  std::perror(path);
  return 2;
}

std::size_t CountLines(const char* begin, const char* end) {
  return sievix::filter::CountLineEnds(begin, end, '\n').terminators;
}

}  // namespace

int main(int argc, char** argv) {
  const bool mapped = argc == 3 && std::strcmp(argv[1], "--map") == 0;
  if (argc != 2 && !mapped) {
    std::fprintf(stderr, "usage: read_floor [--map] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  const int file = ::open(path, O_RDONLY);
  if (file < 0)
    return Fail(path);
  std::size_t lines = 0;
  if (mapped) {
    struct stat info {};
    if (::fstat(file, &info) != 0)
      return Fail(path);
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size > 0) {
      void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0);
      if (data == MAP_FAILED)
        return Fail(path);
      const auto* bytes = static_cast<const char*>(data);
      for (std::size_t at = 0; at < size; at += kBlock)
        lines += CountLines(bytes + at, bytes + std::min(size, at + kBlock));
    }
  } else {
    const std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
      const ssize_t got = ::read(file, block.get(), kBlock);
      if (got < 0)
        return Fail(path);
      if (got == 0)
        break;
      lines += CountLines(block.get(), block.get() + got);
    }
  }
  std::printf("%zu\n", lines);
  return 0;
}
