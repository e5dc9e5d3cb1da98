#pragma once
// File and process services over the operating system. Paths are byte strings as the file
// system holds them; nothing here raises: a failed lookup or action answers false or empty.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace sievix::platform {

// An ordinary file (after following symbolic links), not a folder or device.
bool OrdinaryFileExists(const std::string& path);

// Anything at all: file, folder or other.
bool PathExists(const std::string& path);

// Creates one folder level; true when it was created.
bool CreateFolder(const std::string& path);

// Whether folder holds an ordinary file whose name ends in suffix, compared without regard to
// case (".ini" for the "*.ini" pattern). Hidden files (names beginning with ".") do not count.
bool FolderHoldsFileEndingIn(const std::string& folder, std::string_view suffix);

// The name of the first entry of folder whose name equals name without regard to case.
std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name);

bool CopyFileReplacing(const std::string& from, const std::string& to);
bool DeleteFile(const std::string& path);

std::optional<std::chrono::system_clock::time_point> LastModified(const std::string& path);

// The running executable, symbolic links resolved; empty when it cannot be found.
std::string ExecutablePath();

}  // namespace sievix::platform
