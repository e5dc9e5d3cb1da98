#pragma once
// Files this process is making and has not finished, kept where a signal handler can reach them:
// an interrupted program removes the file it made, and nothing else. A made file is found again
// by the folder it was made in, held open, and its name there, never by a path that may have
// come to lead elsewhere; and it is removed only while that name still holds the very file made
// (same device and inode), not one that took the name since.

#include <csignal>
#include <string_view>
#include <sys/types.h>

namespace sievix::platform {

// Removes name in folder (a descriptor of the folder) when it is the file with this device and
// inode, a symbolic link never followed. Safe to call from a signal handler.
void RemoveIfSameFile(int folder, const char* name, dev_t device, ino_t inode) noexcept;

// One made file on the list that RemoveUnfinishedFiles works through, from construction until
// Forget or destruction. The folder descriptor must stay open as long as the file is listed.
// A handful of files fit on the list at once; one beyond that is not listed, and only its owner
// can remove it.
class UnfinishedFile {
 public:
  UnfinishedFile() = default;
  UnfinishedFile(int folder, std::string_view name, dev_t device, ino_t inode) noexcept;
  UnfinishedFile(UnfinishedFile&& other) noexcept;
  UnfinishedFile& operator=(UnfinishedFile&& other) noexcept;
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;
  ~UnfinishedFile() { Forget(); }

  // Takes the file off the list: it is finished, or removed already.
  void Forget() noexcept;

 private:
  int slot_ = -1;
};

// Removes every file on the list, as RemoveIfSameFile does. Safe to call from a signal handler
// and from any thread; the list stays as it is.
void RemoveUnfinishedFiles() noexcept;

// Holds back every signal that does not come from a fault of the calling thread itself, for as
// long as it lives: a file made and put on the list meanwhile is never left off it by an
// interruption between the two.
class AsynchronousSignalsHeld {
 public:
  AsynchronousSignalsHeld() noexcept;
  ~AsynchronousSignalsHeld();
  AsynchronousSignalsHeld(const AsynchronousSignalsHeld&) = delete;
  AsynchronousSignalsHeld& operator=(const AsynchronousSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace sievix::platform
