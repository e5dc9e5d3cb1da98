/*
 * Runs the filter over one input's text and writes the lines it keeps. FilterText first tries the
 * parallel way: ParallelLineEnds settles whether to use it and which line ends apply, and
 * RunInParallel gives nothing back when no worker thread could start. Otherwise a BlockReader
 * hands out blocks of whole lines. One BlockFilter, built from the first block, filters each block
 * into kept, and kept is written before the next block is read. The other entry points prepare the
 * output form, conditions or line reading, then call RunFilterOnText, which starts and closes the
 * output around FilterText.
 */
#include "run/filter_run.h"

#include "run/block_progress.h"
#include "run/block_reader.h"
#include "run/output_file.h"
#include "run/parallel_run.h"
#include "run/prepared_run.h"
#include "run/text_output.h"
#include "search/block_filter.h"
#include "search/case_folding.h"
#include "text/line_limit.h"

#include <algorithm>
#include <optional>

namespace sievix::filter {

RunCounts RunFilterOnText(TextInput& input, TextOutput& output, const ConditionSet& conditions,
                          RunProgress& progress, const LineReading& reading) {
  // An exception from FilterText skips Close, so the output is never closed as a success.
  output.Start();
  const RunCounts counts = FilterText(input, output, conditions, progress, reading);
  output.Close();
  return counts;
}

RunCounts FilterText(TextInput& input, TextOutput& output, const ConditionSet& conditions,
                     RunProgress& progress, const LineReading& reading) {
  const CaseFolding& folding = FoldingForText(input.Form());
  // Only text that is the file's own bytes can be read at offsets.
  if (const std::optional<ByteRange> text = input.PlainText()) {
    if (const std::optional<LineEnds> lineEnds =
            ParallelLineEnds(input.File(), *text, conditions, folding, reading)) {
      if (std::optional<RunCounts> counts = RunInParallel(input.File(), *text, output, conditions,
                                                          folding, progress, reading, *lineEnds)) {
        // The parallel counts carry no line ends of their own; they come from the decision made
        // above.
        counts->lineEnds = *lineEnds;
        return *counts;
      }
    }
  }
  // Reached for input that is not plain file text, for a file below the parallel size, and when no
  // thread started.
  BlockReader reader(input, reading, progress);
  OutputPieces kept;
  std::optional<BlockFilter> filter;
  RunCounts counts;
  BlockProgress steps(progress, input.Path());
  const char* begin;
  const char* end;
  // Passing counts.examined lets the reader number a too-long line from the start of the input.
  while (reader.Next(begin, end, counts.examined)) {
    reader.CheckBlock();
    steps.BeforeBlock();
    if (!filter) {
      // The start of the input tells which bytes are rare in it.
      filter.emplace(conditions, folding, reader.Mode(), begin,
                     begin + std::min<std::ptrdiff_t>(kSampleSize, end - begin));
    }
    // tooLong is the line's number within this block (0 when none), so adding examined gives its
    // number in the input.
    if (const std::int64_t tooLong =
            FirstLineLongerThan(begin, end, reader.Mode(), reading.maxLineLength))
      throw LineTooLong(input.Path(), counts.examined + tooLong, reading.maxLineLength);
    // Written before the next block takes the place of this one, and before the window's
    // events are handled again: a program that ends at once then loses no kept line.
    filter->Filter(begin, end, kept, counts);
    // Checked again after filtering because the mapped file may have been cut short while the
    // block was searched.
    reader.CheckBlock();
    try {
      output.Write(kept);
    } catch (const FilterError& error) {
      // A failed write from a vanished block is reported as a changed input, not as the system's
      // error.
      if (reader.WriteFailedOnInput(error))
        throw InputChanged(input.Path());
      throw;
    }
    steps.AfterBlock(counts);
  }
  counts.lineEnds = reader.Mode();
  return counts;
}

RunCounts RunFilterOnFiles(InputFile& input, OutputFile& output, const ConditionSet& conditions,
                           RunProgress& progress, const LineReading& reading,
                           const InputDecoding& decoding) {
  TextInput text = TextInput::Open(input, decoding);
  const ConditionSet inText =
      ConditionsForText(conditions, OperandEncoding::Locale, text.Form(), input.Path());
  TextOutput textOutput(output, text.Form());
  return RunFilterOnText(text, textOutput, inText, progress, reading);
}

RunCounts RunFilterOnPart(PartInput& input, OutputFile& output, const ConditionSet& conditions,
                          RunProgress& progress, const LineReading& reading) {
  const FilePart& part = input.part;
  TextForm written = input.text.Form();
  // Only the first part begins with the byte-order mark, so later parts append none.
  written.marked = written.marked && part.First();
  TextOutput textOutput(output, written);
  LineReading partReading = reading;
  partReading.lineEnds = part.lineEnds;
  try {
    return RunFilterOnText(input.text, textOutput, conditions, progress, partReading);
  } catch (const FilterError& error) {
    // Only a too-long line gets the part's name and starting byte; every other error passes on
    // unchanged.
    if (error.Kind() != FilterErrorKind::LineTooLong)
      throw;
    throw FilterError(error.Kind(), error.Path(),
                      "in part " + PartName(part.choice) + ", which begins at byte " +
                          std::to_string(part.lines.begin) + ", " + error.Reason());
  }
}

RunCounts RunFilter(const std::string& inputPath, const std::string& outputPath,
                    const ConditionSet& conditions, RunProgress& progress, LineEnds lineEnds,
                    OperandEncoding operands) {
  RunRequest request;
  request.inputs = {{inputPath}};
  request.output = outputPath;
  request.conditions = conditions;
  request.operands = operands;
  request.reading.lineEnds = lineEnds;
  // The output is refused if it is a pipe or device, so opening it never waits for a reader.
  request.outputKinds = OutputKinds::OrdinaryFilesOnly;
  return PreparedRun::Prepare(OpenedInputs::Open(request), request).Run(progress);
}

}  // namespace sievix::filter
