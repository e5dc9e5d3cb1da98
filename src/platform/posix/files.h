#pragma once
// File and process services over the operating system. Paths are byte strings as the file
// system holds them; nothing here raises: a failed lookup or action answers false or empty.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace sievix::platform {

// An ordinary file (after following symbolic links), not a folder or device.
[[nodiscard]] bool OrdinaryFileExists(const std::string& path);

// Anything at all: file, folder or other.
[[nodiscard]] bool PathExists(const std::string& path);

// Whether both paths name one file: the same path, or through symbolic or hard links. A path
// that does not exist names no file at all.
[[nodiscard]] bool NameTheSameFile(const std::string& first, const std::string& second);

// Creates one folder level; true when it was created.
[[nodiscard]] bool CreateFolder(const std::string& path);
// The same, for a folder that only its owner may enter.
[[nodiscard]] bool CreatePrivateFolder(const std::string& path);

// Whether folder holds an ordinary file whose name ends in suffix, compared without regard to
// case (".ini" for the "*.ini" pattern). Hidden files (names beginning with ".") do not count.
[[nodiscard]] bool FolderHoldsFileEndingIn(const std::string& folder, std::string_view suffix);

// The name of the first entry of folder whose name equals name without regard to case.
[[nodiscard]] std::optional<std::string> FindNameIgnoringCase(const std::string& folder,
                                                              std::string_view name);

[[nodiscard]] bool CopyFileReplacing(const std::string& from, const std::string& to);
// Removes the name path; a symbolic link goes itself, the file it names stays.
[[nodiscard]] bool DeleteFile(const std::string& path);

// Creates path as a new ordinary file that only its owner may read and write, and writes content
// into it. Never opens an entry that is already there and never follows a symbolic link, so a
// file or link planted under the name is left alone and the call fails. True when the file was
// created here; the content is then written as far as it goes.
[[nodiscard]] bool CreateNewFile(const std::string& path, std::string_view content);

// Writes all of text to the open descriptor fd, going on after interruptions and partial
// writes; false when the system refused a write.
[[nodiscard]] bool WriteAll(int fd, std::string_view text);

// The path of the program called name in folder when no one but root and the user running us
// can have put it there or changed it: the folder (its links resolved) belongs to root or to us
// and its mode lets neither its group nor others write it; every folder above it belongs to root
// or to us and is closed to writing by others in the same way, or is a shared folder with the
// sticky bit, such as /tmp, where others cannot move what is ours; and the program is an ordinary
// file, not a link, that belongs to root or to us and that neither its group nor others may
// write. Nothing in every other case.
[[nodiscard]] std::optional<std::string> ProgramOnlyWeControl(const std::string& folder,
                                                              std::string_view name);

[[nodiscard]] std::optional<std::chrono::system_clock::time_point> LastModified(
    const std::string& path);

// Opens /dev/null on those of the descriptors 0, 1 and 2 that are closed, so that a file the
// program opens later cannot take one of their numbers and receive what is meant for standard
// output or standard error.
void OpenClosedStandardDescriptors();

// The running executable, symbolic links resolved; empty when it cannot be found.
[[nodiscard]] std::string ExecutablePath();

}  // namespace sievix::platform
