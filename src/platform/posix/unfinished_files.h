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

  // The file is a result: settles the program's outcome as its own (SettleOutcome), then takes
  // the file off the list, so that no interruption from then on removes it. Also for a file
  // that was never listed (one the run did not make, or one beyond the list's room).
  void Finish() noexcept;
  // Takes the file off the list: it is removed already, or its owner removes it.
  void Forget() noexcept;

 private:
  int slot_ = -1;
};

// Removes every file on the list, as RemoveIfSameFile does. Safe to call from a signal handler
// and from any thread; the list stays as it is.
void RemoveUnfinishedFiles() noexcept;

// How a program that removes its unfinished files on an interruption ends is settled once, by
// whichever comes first: an interruption, or the program settling its outcome itself (a file it
// made finished, or its result about to be told). So a run ends either as finished, its files
// kept and its result told, or as interrupted, the files it made removed; never as both. In a
// program that makes file after file (the desktop program), the first finished file settles it,
// and such a program does not end through SettleAsInterrupted.

// For the handler of an interruption: true once, when the interruption comes first, and the
// handler goes on to remove the unfinished files and end the process; false when the program
// has settled its outcome already (or another interruption came first): the signal then changes
// nothing. Safe to call from a signal handler.
[[nodiscard]] bool SettleAsInterrupted() noexcept;

// For the program: settles its outcome as its own. When an interruption came first, its handler
// is removing the files and ending the process on another thread: this waits for that end and
// never returns.
void SettleOutcome() noexcept;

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
