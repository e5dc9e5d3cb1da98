#include "run/prepared_run.h"

#include "run/filter_run.h"
#include "run/text_output.h"

#include <future>
#include <system_error>
#include <utility>

namespace sievix::filter {

// An input open for its turn. The input file stays where it was opened: the text read from it
// holds on to it.
struct HeldInput {
  explicit HeldInput(InputFile opened) : file(std::move(opened)) {}

  InputFile file;
  std::optional<PartInput> part;
  std::optional<TextInput> whole;
};

namespace {

InputFile OpenInputFile(const RunInput& input, bool forParts) {
  if (input.standardInput)
    return InputFile::StandardInput();
  return forParts ? OpenFileForParts(input.name) : InputFile::Open(input.name);
}

FilterError Replaced(const std::string& path) {
  return FilterError(FilterErrorKind::InputChanged, path,
                     "it was replaced or changed after the run had checked it, so the run "
                     "stopped rather than write what it had not checked");
}

// An ordinary file checked before, opened again for its turn: it must be the file that was
// checked, its text of the form that was found (see the top of prepared_run.h).
std::unique_ptr<HeldInput> OpenForTurn(const CheckedInput& checked, const InputDecoding& decoding) {
  auto opened = std::make_unique<HeldInput>(InputFile::Open(checked.input.name));
  if (opened->file.Identity() != checked.identity)
    throw Replaced(checked.input.name);
  opened->whole.emplace(TextInput::Open(opened->file, decoding));
  if (opened->whole->Form() != checked.form)
    throw Replaced(checked.input.name);
  return opened;
}

// The same on a thread of its own, so that the next input's start (opening it, reading its head,
// starting its decompressor) costs nothing while the present one is filtered. Nothing when the
// system starts no thread: the input is then opened at its turn.
std::future<std::unique_ptr<HeldInput>> OpenAhead(const CheckedInput& checked,
                                                  const InputDecoding& decoding) {
  try {
    return std::async(std::launch::async,
                      [&checked, &decoding] { return OpenForTurn(checked, decoding); });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

OpenedInputs::OpenedInputs() = default;
OpenedInputs::OpenedInputs(OpenedInputs&&) noexcept = default;
OpenedInputs& OpenedInputs::operator=(OpenedInputs&&) noexcept = default;
OpenedInputs::~OpenedInputs() = default;

OpenedInputs OpenedInputs::Open(const RunRequest& request) {
  if (request.inputs.empty())
    throw FilterError::FromSystem("", EINVAL);
  if (request.part && request.inputs.size() > 1)
    throw FilterError(FilterErrorKind::CannotSplit, request.inputs[1].name,
                      "a part can be had of one input alone, not of several");
  OpenedInputs inputs;
  inputs.checked_.reserve(request.inputs.size());
  inputs.held_.reserve(request.inputs.size());
  for (const RunInput& input : request.inputs) {
    auto opened = std::make_unique<HeldInput>(OpenInputFile(input, request.part.has_value()));
    CheckedInput checked{input, opened->file.Identity(), {}, opened->file.KnownSize()};
    // What cannot be read twice is held until its turn; so is the first input, whose turn comes
    // at once.
    const bool held =
        inputs.checked_.empty() || input.standardInput || !opened->file.ReadableAtAnyOffset();
    if (request.part) {
      opened->part.emplace(
          OpenFilePart(opened->file, request.decoding, *request.part, request.reading));
      inputs.part_ = opened->part->part;
      checked.form = opened->part->text.Form();
    } else if (held) {
      opened->whole.emplace(TextInput::Open(opened->file, request.decoding));
      checked.form = opened->whole->Form();
    } else {
      checked.form = TextInput::FormAtHead(opened->file, request.decoding);
      opened.reset();
    }
    inputs.checked_.push_back(std::move(checked));
    inputs.held_.push_back(std::move(opened));
  }
  return inputs;
}

const std::optional<FilePart>& OpenedInputs::Part() const {
  return part_;
}

PreparedRun PreparedRun::Prepare(OpenedInputs inputs, const RunRequest& request) {
  std::vector<FileIdentity> identities;
  const TextForm* converted = nullptr;  // the last form the operands were put into
  for (const CheckedInput& checked : inputs.Checked()) {
    if (checked.identity)
      identities.push_back(*checked.identity);
    // Inputs of one form in a row need it once.
    if (converted == nullptr || *converted != checked.form) {
      (void)ConditionsForText(request.conditions, request.operands, checked.form,
                              checked.input.name);
      converted = &checked.form;
    }
  }
  OutputFile output = request.standardOutput
                          ? OutputFile::StandardOutput(identities)
                          : OutputFile::Create(request.output, request.existingOutput, identities,
                                               request.outputKinds);
  return PreparedRun(std::move(inputs), request, std::move(output));
}

PreparedRun::PreparedRun(OpenedInputs inputs, const RunRequest& request, OutputFile output)
    : inputs_(std::move(inputs)),
      conditions_(request.conditions),
      operands_(request.operands),
      decoding_(request.decoding),
      output_(std::make_unique<OutputFile>(std::move(output))),
      reading_(request.reading) {}

PreparedRun::PreparedRun(PreparedRun&&) noexcept = default;
PreparedRun& PreparedRun::operator=(PreparedRun&&) noexcept = default;
PreparedRun::~PreparedRun() = default;

RunCounts PreparedRun::Run(RunProgress& progress) {
  const std::vector<CheckedInput>& checked = inputs_.checked_;
  std::vector<std::unique_ptr<HeldInput>>& held = inputs_.held_;
  if (inputs_.part_) {
    const ConditionSet conditions =
        ConditionsForText(conditions_, operands_, checked[0].form, checked[0].input.name);
    progress.StartInput(0, checked[0].input.name);
    const RunCounts counts =
        RunFilterOnPart(*held[0]->part, *output_, conditions, progress, reading_);
    progress.EndInput(0, counts);
    return counts;
  }
  TextOutput output(*output_, checked.front().form);
  output.Start();
  RunCounts total;
  std::future<std::unique_ptr<HeldInput>> next;
  for (std::size_t index = 0; index < checked.size(); ++index) {
    const CheckedInput& present = checked[index];
    std::unique_ptr<HeldInput> input = held[index]    ? std::move(held[index])
                                       : next.valid() ? next.get()
                                                      : OpenForTurn(present, decoding_);
    if (index + 1 < checked.size() && !held[index + 1])
      next = OpenAhead(checked[index + 1], decoding_);
    const ConditionSet conditions =
        ConditionsForText(conditions_, operands_, present.form, present.input.name);
    output.TakeTextOf(present.form, index + 1 == checked.size());
    progress.StartInput(index, present.input.name);
    const RunCounts counts = FilterText(*input->whole, output, conditions, progress, reading_);
    input.reset();  // closed before the next turn: two inputs open at a time at most
    progress.EndInput(index, counts);
    total.kept += counts.kept;
    total.removed += counts.removed;
    total.examined += counts.examined;
    total.lineEnds =
        index == 0 || total.lineEnds == counts.lineEnds ? counts.lineEnds : LineEnds::Auto;
  }
  output.Close();
  return total;
}

}  // namespace sievix::filter
