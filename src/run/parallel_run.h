#pragma once
// A run over an ordinary file on every core. The file is cut into chunks of a few hundred
// kilobytes; a chunk holds the lines that start in it. Worker threads read and filter chunks as
// they come, and the calling thread writes their kept lines in input order, counts them and reports
// progress, so the output and the counts are exactly those of a run on one thread.

#include "input/input_file.h"
#include "run/line_reading.h"
#include "run/run_progress.h"
#include "search/case_folding.h"
#include "search/conditions.h"
#include "text/byte_range.h"
#include "text/run_counts.h"

#include <cstdint>
#include <optional>

namespace sievix::filter {

class TextOutput;

// The cores this process may run on.
unsigned CoresAvailable();

// The text of these runs is the file's own bytes in text: from after a byte-order mark to the
// end, or the lines of a part of the file.

// The line ends of a run over this input on every core, or nothing when such a run does not
// pay or cannot be made: an input that is not an ordinary file, text smaller than
// reading.parallelFrom, a single core, or (in the automatic mode) no terminator near the start.
// Unless reading.threads asks for more, a run takes several threads only for conditions tested
// line by line: where blocks are searched whole, reading the file is the work, and a second
// thread on this kind of machine only shares the memory's bandwidth with the first.
std::optional<LineEnds> ParallelLineEnds(const InputFile& input, ByteRange text,
                                         const ConditionSet& conditions, const CaseFolding& folding,
                                         const LineReading& reading);

// The run's counts; nothing, with nothing read or written yet, when the system would not start a
// single thread for it.
std::optional<RunCounts> RunInParallel(const InputFile& input, ByteRange text, TextOutput& output,
                                       const ConditionSet& conditions, const CaseFolding& folding,
                                       RunProgress& progress, const LineReading& reading,
                                       LineEnds lineEnds);

}  // namespace sievix::filter
