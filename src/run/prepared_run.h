#pragma once
// One run made ready, the same way for the window and for sievix-cli: the input opened and its
// head read, then the operands put into the form of its text, and only then the output made.
// So everything that refuses a run (a missing or unreadable input, an archive, damaged
// compressed data, a part that cannot be had, an operand the input's encoding cannot hold, an
// output that is the input or is being written by another run) refuses it before any output
// exists or an existing one is emptied.

#include "input/file_part.h"
#include "input/input_file.h"
#include "input/text_input.h"
#include "run/line_reading.h"
#include "run/output_file.h"
#include "run/run_progress.h"
#include "search/conditions.h"
#include "search/operands.h"
#include "text/byte_range.h"
#include "text/run_counts.h"
#include "text/text_form.h"

#include <memory>
#include <optional>
#include <string>

namespace sievix::filter {

// What a run is asked to do.
struct RunRequest {
  std::string input;   // a path, or a name for messages when standardInput
  std::string output;  // likewise for standardOutput
  bool standardInput = false;
  bool standardOutput = false;
  ConditionSet conditions;
  OperandEncoding operands = OperandEncoding::Locale;
  LineReading reading;
  InputDecoding decoding;
  std::optional<PartChoice> part;  // the run reads only this part of the input
  ExistingOutput existingOutput = ExistingOutput::Replace;
  OutputKinds outputKinds = OutputKinds::Any;
};

// The input of a run, open, with its head read and the form of its text found.
class OpenedInput {
 public:
  // Refuses (FilterError) an input that cannot be opened, a folder, an archive, damaged
  // compressed data at its head, and a part that cannot be had.
  static OpenedInput Open(const RunRequest& request);

  OpenedInput(OpenedInput&&) noexcept;
  OpenedInput& operator=(OpenedInput&&) noexcept;
  ~OpenedInput();

  const InputFile& File() const;
  const TextForm& Form() const;
  // The part of the file the run reads; nothing for the whole input.
  const std::optional<FilePart>& Part() const;

 private:
  friend class PreparedRun;
  struct State;
  explicit OpenedInput(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class PreparedRun {
 public:
  // The operands in the text's form, then the output made (see the top of this file).
  static PreparedRun Prepare(OpenedInput input, const RunRequest& request);

  PreparedRun(PreparedRun&&) noexcept;
  PreparedRun& operator=(PreparedRun&&) noexcept;
  ~PreparedRun();

  const OpenedInput& Input() const { return input_; }

  // Filters the input into the output and closes it; once. A run that fails or is stopped
  // removes an output it created (see OutputFile).
  RunCounts Run(RunProgress& progress);

 private:
  PreparedRun(OpenedInput input, ConditionSet conditions, OutputFile output,
              const LineReading& reading);

  OpenedInput input_;
  ConditionSet conditions_;
  std::unique_ptr<OutputFile> output_;
  LineReading reading_;
};

}  // namespace sievix::filter
