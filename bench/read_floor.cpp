// The floor under any filter run: read() a file in 256 KiB blocks and count its line ends with
// the engine's own vector pass, nothing else. bench/compare-with-ripgrep sets the rare-match
// runs beside it.
//
// Usage: read_floor FILE

#include "filter/block_scan.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_floor FILE\n");
    return 2;
  }
  const int file = ::open(argv[1], O_RDONLY);
  if (file < 0) {
    std::perror(argv[1]);
    return 2;
  }
  constexpr std::size_t kBlock = 256 << 10;
  const std::unique_ptr<char[]> block(new char[kBlock]);
  std::size_t lines = 0;
  for (;;) {
    const ssize_t got = ::read(file, block.get(), kBlock);
    if (got < 0) {
      std::perror(argv[1]);
      return 2;
    }
    if (got == 0)
      break;
    lines += sievix::filter::CountLineEnds(block.get(), block.get() + got, '\n').terminators;
  }
  std::printf("%zu\n", lines);
  return 0;
}
