#pragma once
// One run made ready, the same way for the window and for sievix-cli: every input opened and its
// head read, then the operands put into the form of each input's text, and only then the output
// made. So everything that refuses a run (a missing or unreadable input, a folder, an archive,
// damaged compressed data, a part that cannot be had, an operand an input's encoding cannot
// hold, an output that is one of the inputs or is being written by another run) refuses it
// before any output exists or an existing one is emptied.
//
// A run over many inputs holds few of them at a time: each is checked and closed again, keeping
// only what tells it from other files, and opened again for its turn, the next one on another
// thread while the present one is filtered. What stands at its name then must be the file that
// was checked, with the text's form that was found: the output was made sure not to be that
// file, and the operands were put into that form.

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
#include <vector>

namespace sievix::filter {

// One input of a run.
struct RunInput {
  std::string name;  // a path, or a name for messages when standardInput
  bool standardInput = false;
};

// What a run is asked to do.
struct RunRequest {
  std::vector<RunInput> inputs;  // one or more; their kept lines are written in this order
  std::string output;            // a path, or a name for messages when standardOutput
  bool standardOutput = false;
  ConditionSet conditions;
  OperandEncoding operands = OperandEncoding::Locale;
  LineReading reading;
  InputDecoding decoding;
  std::optional<PartChoice> part;  // the run reads only this part of its one input
  ExistingOutput existingOutput = ExistingOutput::Replace;
  OutputKinds outputKinds = OutputKinds::Any;
};

// An input as its check found it.
struct CheckedInput {
  RunInput input;
  std::optional<FileIdentity> identity;  // an ordinary file's
  TextForm form;
  off_t knownSize = -1;  // an ordinary file's size when it was checked
};

struct HeldInput;

// The inputs of a run, each opened and its head read, the form of its text found. The first
// input, and those that cannot be read twice (standard input, pipes, devices), stay open for
// their turn; ordinary files after the first are closed again.
class OpenedInputs {
 public:
  // Refuses (FilterError) an input that cannot be opened, a folder, an archive, damaged
  // compressed data at its head, and a part that cannot be had (also of more than one input).
  static OpenedInputs Open(const RunRequest& request);

  OpenedInputs(OpenedInputs&&) noexcept;
  OpenedInputs& operator=(OpenedInputs&&) noexcept;
  ~OpenedInputs();

  const std::vector<CheckedInput>& Checked() const { return checked_; }
  // The part of the one input the run reads; nothing for whole inputs.
  const std::optional<FilePart>& Part() const;

 private:
  friend class PreparedRun;
  OpenedInputs();
  std::vector<CheckedInput> checked_;
  // As many as checked_: the inputs held open, nothing for those opened again at their turn.
  std::vector<std::unique_ptr<HeldInput>> held_;
  std::optional<FilePart> part_;
};

class PreparedRun {
 public:
  // The operands in the form of each input's text, then the output made (see the top of this
  // file).
  static PreparedRun Prepare(OpenedInputs inputs, const RunRequest& request);

  PreparedRun(PreparedRun&&) noexcept;
  PreparedRun& operator=(PreparedRun&&) noexcept;
  ~PreparedRun();

  const OpenedInputs& Inputs() const { return inputs_; }

  // Filters the inputs, one after another, into the output and closes it; once. The counts are
  // the inputs' sums, their line ends Auto when the inputs' differ. The output is written in
  // the first input's form (see TextOutput). A run that fails or is stopped removes an output it
  // created (see OutputFile).
  RunCounts Run(RunProgress& progress);

 private:
  PreparedRun(OpenedInputs inputs, const RunRequest& request, OutputFile output);

  OpenedInputs inputs_;
  ConditionSet conditions_;
  OperandEncoding operands_;
  InputDecoding decoding_;
  std::unique_ptr<OutputFile> output_;
  LineReading reading_;
};

}  // namespace sievix::filter
