#include "run/prepared_run.h"

#include "run/filter_run.h"
#include "run/text_output.h"

#include <utility>

namespace sievix::filter {

// The input file stays where it was opened: the text read from it holds on to it.
struct OpenedInput::State {
  explicit State(InputFile opened) : file(std::move(opened)) {}

  InputFile file;
  std::optional<PartInput> part;
  std::optional<TextInput> whole;
  std::optional<FilePart> filePart;  // where part lies, for those who ask

  TextInput& Text() { return part ? part->text : *whole; }
};

OpenedInput::OpenedInput(std::unique_ptr<State> state) : state_(std::move(state)) {}
OpenedInput::OpenedInput(OpenedInput&&) noexcept = default;
OpenedInput& OpenedInput::operator=(OpenedInput&&) noexcept = default;
OpenedInput::~OpenedInput() = default;

OpenedInput OpenedInput::Open(const RunRequest& request) {
  InputFile file = request.standardInput ? InputFile::StandardInput()
                   : request.part        ? OpenFileForParts(request.input)
                                         : InputFile::Open(request.input);
  auto state = std::make_unique<State>(std::move(file));
  if (request.part) {
    state->part.emplace(
        OpenFilePart(state->file, request.decoding, *request.part, request.reading));
    state->filePart = state->part->part;
  } else {
    state->whole.emplace(TextInput::Open(state->file, request.decoding));
  }
  return OpenedInput(std::move(state));
}

const InputFile& OpenedInput::File() const {
  return state_->file;
}

const TextForm& OpenedInput::Form() const {
  return state_->Text().Form();
}

const std::optional<FilePart>& OpenedInput::Part() const {
  return state_->filePart;
}

PreparedRun PreparedRun::Prepare(OpenedInput input, const RunRequest& request) {
  ConditionSet conditions =
      ConditionsForText(request.conditions, request.operands, input.Form(), input.File().Path());
  OutputFile output = request.standardOutput
                          ? OutputFile::StandardOutput(input.File())
                          : OutputFile::Create(request.output, request.existingOutput, input.File(),
                                               request.outputKinds);
  return PreparedRun(std::move(input), std::move(conditions), std::move(output), request.reading);
}

PreparedRun::PreparedRun(OpenedInput input, ConditionSet conditions, OutputFile output,
                         const LineReading& reading)
    : input_(std::move(input)),
      conditions_(std::move(conditions)),
      output_(std::make_unique<OutputFile>(std::move(output))),
      reading_(reading) {}

PreparedRun::PreparedRun(PreparedRun&&) noexcept = default;
PreparedRun& PreparedRun::operator=(PreparedRun&&) noexcept = default;
PreparedRun::~PreparedRun() = default;

RunCounts PreparedRun::Run(RunProgress& progress) {
  OpenedInput::State& input = *input_.state_;
  if (input.part)
    return RunFilterOnPart(*input.part, *output_, conditions_, progress, reading_);
  TextOutput textOutput(*output_, input.whole->Form());
  return RunFilterOnText(*input.whole, textOutput, conditions_, progress, reading_);
}

}  // namespace sievix::filter
