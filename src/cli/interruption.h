#pragma once
// How sievix-cli ends on a signal that interrupts a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGALRM, SIGUSR1, SIGUSR2): the output the run made is removed, the end is told (one line, or
// the JSON summary as far as the run had come), and the process exits with 128 plus the signal's
// number. A signal that comes once the run has settled its outcome (platform::SettleOutcome:
// its output finished, or its end about to be told) changes nothing: a run ends either way,
// never both. What the handler reads is made before it can come and never freed.

#include "cli/run_summary.h"

#include <chrono>
#include <cstdint>

namespace sievix::cli {

// Installs the handlers. A signal that was ignored when the program started (nohup, a background
// job) stays ignored. SIGXFSZ is ignored, so that going beyond the file-size limit is a write
// error like any other.
void HandleInterruptions();

// From now on an interruption tells the JSON summary of report, with the error an interruption
// is, the bytes read as NoteBytesRead last gave them and the seconds since started. Called again
// as the run comes to know more (the input's form); until the first call, it tells one line.
void TellInterruptionsAsJson(const RunReport& report,
                             std::chrono::steady_clock::time_point started);

// The bytes of INPUT the run has read so far (as RunReport::bytesRead counts them), for the
// summary of an interruption. Safe from any thread.
void NoteBytesRead(std::uint64_t bytesRead) noexcept;

}  // namespace sievix::cli
