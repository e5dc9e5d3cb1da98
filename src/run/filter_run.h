#pragma once
// The filter run: reads the input in blocks of whole lines, keeps the lines that pass the
// conditions and writes them to the output, counting and reporting progress as it goes.

#include "input/file_part.h"
#include "input/text_input.h"
#include "run/line_reading.h"
#include "run/run_progress.h"
#include "search/conditions.h"
#include "search/operands.h"
#include "text/run_counts.h"

#include <string>

namespace sievix::filter {

class OutputFile;
class TextOutput;

// Runs the filter over text that is open already, its conditions in the text's own form (see
// ConditionsForText). Writes the output's mark first, closes it at the end (reporting
// failures) and leaves the input open. When the run fails, an output that the run created is
// removed as the OutputFile goes (see OutputFile).
RunCounts RunFilterOnText(TextInput& input, TextOutput& output, const ConditionSet& conditions,
                          RunProgress& progress, const LineReading& reading = {});

// The filtering of RunFilterOnText alone, into output that has started and stays open: a run
// over several inputs takes it once for each.
RunCounts FilterText(TextInput& input, TextOutput& output, const ConditionSet& conditions,
                     RunProgress& progress, const LineReading& reading = {});

// The same over files that are open already, the text's form found as decoding says and the
// operands given in the locale's encoding.
RunCounts RunFilterOnFiles(InputFile& input, OutputFile& output, const ConditionSet& conditions,
                           RunProgress& progress, const LineReading& reading = {},
                           const InputDecoding& decoding = {});

// Runs the filter over the lines of a part, its conditions in the text's form (see
// ConditionsForText). Only the first part's output begins with the byte-order mark. A line that
// is too long is named by its number from the part's first line, and the byte where the part
// begins.
RunCounts RunFilterOnPart(PartInput& input, OutputFile& output, const ConditionSet& conditions,
                          RunProgress& progress, const LineReading& reading = {});

// Runs the filter from inputPath to outputPath, which is created or emptied and must be an
// ordinary file. The input is opened and the form of its text found first (an archive, damaged
// compressed data or an operand its encoding cannot hold are refused before the output is
// touched); an output that is the input file itself (same path, a link to it) is refused before
// anything is emptied. A run that fails or is stopped removes the output if it created it; an
// output that existed is left as the run wrote it. Throws FilterError on every failure.
RunCounts RunFilter(const std::string& inputPath, const std::string& outputPath,
                    const ConditionSet& conditions, RunProgress& progress,
                    LineEnds lineEnds = LineEnds::Auto,
                    OperandEncoding operands = OperandEncoding::Locale);

}  // namespace sievix::filter
