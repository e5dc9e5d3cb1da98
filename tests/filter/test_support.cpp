/*
 * Implements the test helpers: a unique temporary folder removed with its contents at destruction,
 * whole-file binary writes and reads, and a locale switch whose destructor restores the earlier
 * LC_ALL setting.
 */
#include "test_support.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sievix::testing {

TempFolder::TempFolder() {
  // mkdtemp fills in the trailing XXXXXX in place, so pattern must be a writable string ending in
  // them.
  std::string pattern = (std::filesystem::temp_directory_path() / "sievix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Owner permissions are added first so remove_all can still delete a folder a test made
  // unreadable; errors are swallowed so the destructor cannot throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that failed to open also leaves the stream failed, so that case throws too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A missing or empty file gives an empty string, not an error.
  bytes << in.rdbuf();
  return bytes.str();
}

ScopedLocale::ScopedLocale(const char* name) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  // The name is copied before the next setlocale call, which may overwrite the returned string.
  previous_ = current != nullptr ? current : "C";
  active_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

}  // namespace sievix::testing
