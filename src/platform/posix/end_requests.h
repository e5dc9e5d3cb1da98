#pragma once
// The signals with which a session's end, a shutdown or a kill ask a program to end (SIGTERM,
// SIGHUP), and Ctrl-C in the terminal that started it (SIGINT), turned into a byte on a pipe that
// the program's event loop watches: the program then ends in its own time, the way it ends when
// the person asks it to. A signal that was ignored when the program started (nohup) stays
// ignored.

namespace sievix::platform {

// Installs the handlers, once per process. The descriptor to watch: readable once a request has
// come. -1 when no pipe could be had; the signals then keep the system's default action.
int WatchEndRequests();

// Empties the pipe; true when a request had come since the last call.
bool TakeEndRequests();

}  // namespace sievix::platform
