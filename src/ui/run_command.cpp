#include "ui/run_command.h"

#include "platform/posix/files.h"
#include "run/filter_run.h"
#include "text/joined_text.h"

#include <chrono>
#include <exception>
#include <new>
#include <optional>

namespace sievix::ui {

namespace {

using filter::ConditionSet;
using filter::FilterError;
using filter::FilterErrorKind;
using filter::RunCounts;
using filter::RunProgress;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using Clock = std::chrono::steady_clock;

// Events are handled often enough for the window to feel alive, but not before every block of
// lines: a pass over the event queue costs more than filtering a block.
constexpr auto kYieldInterval = std::chrono::milliseconds(10);
// A repaint more often than the display shows frames is wasted.
constexpr auto kRepaintInterval = std::chrono::milliseconds(16);

std::string Quoted(std::string_view path) {
  std::string quoted;
  quoted.reserve(path.size() + 2);
  quoted += '"';
  quoted += path;
  quoted += '"';
  return quoted;
}

// Connects the engine to the window while a run goes on.
class WindowProgress : public RunProgress {
 public:
  WindowProgress(RunCommandView& view, platform::Desktop& desktop)
      : view_(view), desktop_(desktop) {}

  // Called before every block: a block takes well under the interval.
  void YieldToWindow() override {
    if (!IntervalPassed(lastYield_, kYieldInterval))
      return;
    // Whatever runs during the events sees the count as it is.
    ApplyCaption();
    desktop_.ProcessPendingEvents();
  }

  // The caption is brought up to date whenever the window can see it (before events, at a
  // repaint, at the end) rather than after every block.
  void ShowLinesExamined(std::int64_t examined) override {
    examined_ = examined;
    captionOwed_ = true;
    if (!IntervalPassed(lastRepaint_, kRepaintInterval))
      return;
    ApplyCaption();
    view_.RepaintStatusNow();
    repaintOwed_ = false;
  }

  bool StopRequested() override { return view_.IsClosing(); }

  // The last count reaches the label and the screen, also when its repaint was skipped.
  void Finish() {
    ApplyCaption();
    if (repaintOwed_)
      view_.RepaintStatusNow();
    repaintOwed_ = false;
  }

 private:
  RunCommandView& view_;
  platform::Desktop& desktop_;
  std::optional<Clock::time_point> lastYield_;
  std::optional<Clock::time_point> lastRepaint_;
  std::int64_t examined_ = 0;
  bool captionOwed_ = false;
  bool repaintOwed_ = false;

  // True, and last becomes now, the first time and once interval has passed since last.
  static bool IntervalPassed(std::optional<Clock::time_point>& last, Clock::duration interval) {
    const auto now = Clock::now();
    if (last && now - *last < interval)
      return false;
    last = now;
    return true;
  }

  void ApplyCaption() {
    if (!captionOwed_)
      return;
    view_.SetStatusCaption(LinesExaminedCaption(examined_));
    captionOwed_ = false;
    repaintOwed_ = true;
  }
};

// The busy pointer for the run's duration; back to the default however the run ends.
class BusyPointer {
 public:
  explicit BusyPointer(platform::Desktop& desktop) : desktop_(desktop) {
    desktop_.SetPointer(platform::Pointer::Busy);
  }
  ~BusyPointer() { Release(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

  void Release() {
    if (busy_)
      desktop_.SetPointer(platform::Pointer::Default);
    busy_ = false;
  }

 private:
  platform::Desktop& desktop_;
  bool busy_ = true;
};

void ShowError(platform::Desktop& desktop, std::string_view text, std::string_view title) {
  desktop.ShowMessage(text, title, MessageIcon::Critical, MessageButtons::Ok);
}

std::string RunFailureText(const FilterError& error) {
  const bool refusedAtOnce = error.Kind() == FilterErrorKind::OutputIsInput ||
                             error.Kind() == FilterErrorKind::OutputBusy ||
                             error.Kind() == FilterErrorKind::NotOrdinaryFile ||
                             error.Kind() == FilterErrorKind::OutputExists ||
                             error.Kind() == FilterErrorKind::Archive;
  return std::string(refusedAtOnce ? "The run could not be started."
                                   : "The run could not be finished.") +
         "\r\r" + Quoted(error.Path()) + "\r" + error.Reason();
}

// Tells the person that an operand holds a character that the input's text cannot.
void ShowUnusableOperand(const filter::UnusableOperand& error, const ConditionSet& conditions,
                         RunCommandView& view, platform::Desktop& desktop) {
  ShowError(desktop,
            filter::JoinedText({Quoted(conditions.rows[error.Row()].operand),
                                " holds characters that ", error.EncodingName(),
                                " text cannot hold, so no line can be compared with it.  Change "
                                "the condition, or start Sievix in a UTF-8 locale."}),
            "Condition Not Usable");
  if (error.Row() == 0)
    view.FocusFirstOperand();
  else
    view.FocusSecondOperand();
}

}  // namespace

std::string LinesExaminedCaption(std::int64_t examined) {
  return "Examining Line: " + std::to_string(examined);
}

std::string CompletionReportText(std::int64_t kept, std::int64_t removed) {
  return "Lines Kept: " + std::to_string(kept) + "\rLines Removed: " + std::to_string(removed) +
         "\r\rView/Edit Output File Now?";
}

namespace {

// The condition and the output are set; else the person is told which is missing.
bool ConditionAndOutputSet(RunCommandView& view, platform::Desktop& desktop) {
  if (view.FirstOperandText().empty()) {
    ShowError(desktop,
              "You must set at least one condition.  (Use \"Exit\" from the \"File\" pull-down "
              "menu to exit the program.)",
              "No Condition Set");
    view.FocusFirstOperand();
    return false;
  }
  if (view.OutputPathText().empty()) {
    ShowError(desktop, "You must set an output file.", "Output File Not Set");
    view.FocusOutputFile();
    return false;
  }
  return true;
}

// The input is there, the output is another file, and an output that exists may be replaced.
bool FilesFitTheRun(RunCommandView& view, platform::Desktop& desktop, const std::string& inputPath,
                    const std::string& outputPath) {
  if (!platform::OrdinaryFileExists(inputPath)) {
    ShowError(desktop, Quoted(inputPath) + " not found", "Input File Not Found");
    view.FocusInputFile();
    return false;
  }
  // Emptying the output would destroy the input before a line of it was read.
  if (platform::NameTheSameFile(inputPath, outputPath)) {
    ShowError(desktop,
              Quoted(outputPath) + " is the input file itself.  Choose another output file.",
              "Output File Is Input File");
    view.FocusOutputFile();
    return false;
  }
  if (platform::OrdinaryFileExists(outputPath)) {
    const MessageAnswer answer = desktop.ShowMessage(
        filter::JoinedText({Quoted(outputPath), " already exists.  Overwrite with new data?"}),
        "Output File Already Exists", MessageIcon::Question, MessageButtons::YesNo);
    if (answer != MessageAnswer::Yes) {
      view.FocusOutputFile();
      return false;
    }
  }
  return true;
}

// The run itself, with the busy pointer and the window kept alive; running is set for as long
// as the files are open. The counts when it finished; a run that failed is reported here
// (anything else it throws by StartFilterRun), a stopped one belongs to a closing window.
std::optional<RunCounts> RunWithTheWindowAlive(RunCommandView& view, platform::Desktop& desktop,
                                               const std::string& inputPath,
                                               const std::string& outputPath,
                                               const ConditionSet& conditions, bool& running) {
  running = true;
  struct RunningFlag {
    bool& running;
    ~RunningFlag() { running = false; }
  } runningFlag{running};
  BusyPointer pointer(desktop);
  WindowProgress progress(view, desktop);
  try {
    RunCounts counts = filter::RunFilter(inputPath, outputPath, conditions, progress,
                                         filter::LineEnds::Auto, filter::OperandEncoding::Utf8);
    progress.Finish();
    return counts;
  } catch (const filter::UnusableOperand& error) {
    progress.Finish();
    pointer.Release();
    ShowUnusableOperand(error, conditions, view, desktop);
  } catch (const FilterError& error) {
    progress.Finish();
    // A stopped run belongs to a closing window: no report, the window goes on closing.
    if (error.Kind() == FilterErrorKind::Stopped)
      return std::nullopt;
    pointer.Release();
    ShowError(desktop, RunFailureText(error), "File Error");
  } catch (const std::bad_alloc&) {
    pointer.Release();
    ShowError(desktop, "The run could not be finished.\r\rThere is not enough memory.",
              "Run Error");
  }
  return std::nullopt;
}

// The counts, and the output opened for the person when they ask for it.
void ReportCompletion(platform::Desktop& desktop, const RunCounts& counts,
                      const std::string& outputPath) {
  const MessageAnswer answer =
      desktop.ShowMessage(CompletionReportText(counts.kept, counts.removed), "Process Complete",
                          MessageIcon::Question, MessageButtons::YesNo);
  if (answer == MessageAnswer::Yes && !desktop.OpenWithDefaultApplication(outputPath)) {
    ShowError(desktop,
              "No program could be started to show " + Quoted(outputPath) +
                  ".  Open it with a text editor of your choice.",
              "Output File Not Opened");
  }
}

// The command itself; running is set for as long as the files are open.
void CheckAndRun(RunCommandView& view, platform::Desktop& desktop, bool& running) {
  if (!ConditionAndOutputSet(view, desktop))
    return;
  const std::string inputPath = view.InputPathText();
  const std::string outputPath = view.OutputPathText();
  if (!FilesFitTheRun(view, desktop, inputPath, outputPath))
    return;
  // The window's texts are UTF-8; the engine converts them to the input's encoding.
  const ConditionSet conditions = view.ReadConditionSet();
  const std::optional<RunCounts> counts =
      RunWithTheWindowAlive(view, desktop, inputPath, outputPath, conditions, running);
  if (counts)
    ReportCompletion(desktop, *counts, outputPath);
}

}  // namespace

void RunCommand::StartFilterRun(RunCommandView& view, platform::Desktop& desktop) {
  // The window handles events during a run, Ok included; the files are still held open.
  if (inProgress_)
    return;
  // Whatever else goes wrong (an unforeseen failure of the run, memory to build a message) is
  // reported here, after the pointer and the running flag are back: nothing may reach the
  // window's event loop.
  try {
    CheckAndRun(view, desktop, inProgress_);
  } catch (const std::exception& error) {
    ShowError(desktop, std::string("The run could not be finished.\r\r") + error.what(),
              "Run Error");
  }
}

}  // namespace sievix::ui
