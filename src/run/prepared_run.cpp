#include "run/prepared_run.h"

#include "run/filter_run.h"
#include "run/text_output.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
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
  auto opened = std::make_unique<HeldInput>(InputFile::OpenWithoutWaiting(checked.input.name));
  if (opened->file.Identity() != checked.identity)
    throw Replaced(checked.input.name);
  opened->whole.emplace(TextInput::Open(opened->file, decoding));
  if (opened->whole->Form() != checked.form)
    throw Replaced(checked.input.name);
  return opened;
}

// Opens each input for its turn on a thread of its own, one input ahead of the run, so that the
// next input's start (opening it, reading its head, starting its decompressor) costs nothing
// while the present one is filtered. One thread for the whole run: a thread started for each
// input would cost its start every time, and leave the memory of its openings spread over as
// many of the allocator's arenas.
class InputOpener {
 public:
  explicit InputOpener(const InputDecoding& decoding) : decoding_(decoding) {}
  InputOpener(const InputOpener&) = delete;
  InputOpener& operator=(const InputOpener&) = delete;

  ~InputOpener() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
      thread_.join();
  }

  // Starts opening input; false when the system starts no thread (the input is then opened at
  // its turn).
  bool Ask(const CheckedInput& input) {
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    {
      const std::lock_guard lock(mutex_);
      asked_ = &input;
    }
    changed_.notify_all();
    return true;
  }

  // The input asked for, once it is open; its failure is thrown here.
  std::unique_ptr<HeldInput> Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return opened_ || failure_; });
    if (failure_)
      std::rethrow_exception(std::exchange(failure_, nullptr));
    return std::move(opened_);
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return ending_ || asked_ != nullptr; });
      if (ending_)
        return;
      const CheckedInput& input = *std::exchange(asked_, nullptr);
      lock.unlock();
      std::unique_ptr<HeldInput> opened;
      std::exception_ptr failure;
      try {
        opened = OpenForTurn(input, decoding_);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      opened_ = std::move(opened);
      failure_ = failure;
      changed_.notify_all();
    }
  }

  const InputDecoding& decoding_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const CheckedInput* asked_ = nullptr;
  std::unique_ptr<HeldInput> opened_;
  std::exception_ptr failure_;
  bool ending_ = false;
  std::thread thread_;
};

// Whether filtering this input takes long enough to hide the opening of the next one on the
// other thread: a small file's takes less than handing the opening over would cost.
bool HidesAnOpening(const CheckedInput& input) {
  return input.form.compression != Compression::None || IsUtf16(input.form.coding) ||
         input.knownSize < 0 || input.knownSize >= static_cast<off_t>(kDefaultReadSize);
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
  InputOpener opener(decoding_);
  bool nextAsked = false;
  for (std::size_t index = 0; index < checked.size(); ++index) {
    const CheckedInput& present = checked[index];
    std::unique_ptr<HeldInput> input = held[index] ? std::move(held[index])
                                       : nextAsked ? opener.Take()
                                                   : OpenForTurn(present, decoding_);
    nextAsked = index + 1 < checked.size() && !held[index + 1] && HidesAnOpening(present) &&
                opener.Ask(checked[index + 1]);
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
