#pragma once
// The main window's run command: the input checks, the overwrite question, the run itself with
// the window kept alive, and the closing report. Free of Qt: it sees the window through
// RunCommandView and the person through the desktop services.

#include "platform/desktop.h"
#include "search/conditions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sievix::ui {

// What the run command needs of the main window.
class RunCommandView {
 public:
  virtual ~RunCommandView() = default;

  // The texts of txtInputFile, txtOutputFile and txtKeep index 0, exactly as typed.
  virtual std::string InputPathText() const = 0;
  virtual std::string OutputPathText() const = 0;
  virtual std::string FirstOperandText() const = 0;

  // The conditions as the window's controls hold them now.
  virtual filter::ConditionSet ReadConditionSet() const = 0;

  virtual void FocusFirstOperand() = 0;   // txtKeep index 0
  virtual void FocusSecondOperand() = 0;  // txtKeep index 1
  virtual void FocusOutputFile() = 0;
  virtual void FocusInputFile() = 0;

  // lblStatus: its caption, and painting it on the screen before returning.
  virtual void SetStatusCaption(const std::string& caption) = 0;
  virtual void RepaintStatusNow() = 0;

  // True once the person has asked to close the window; a run stops at the next line.
  virtual bool IsClosing() const = 0;
};

// The Ok button's command, one for each window. It knows whether its run is under way: the
// window handles events during a run, Ok and closing included.
class RunCommand {
 public:
  // Checks the window's texts, asks before replacing an output, runs the filter and reports.
  // Ignored while a run of this command is in progress.
  void StartFilterRun(RunCommandView& view, platform::Desktop& desktop);

  // True while StartFilterRun runs a filter (events are processed meanwhile).
  bool InProgress() const { return inProgress_; }

 private:
  bool inProgress_ = false;
};

// The text of the report shown after a run ("Lines Kept: 7\rLines Removed: 3\r\r...").
std::string CompletionReportText(std::int64_t kept, std::int64_t removed);

// The status label's caption for a count of lines examined.
std::string LinesExaminedCaption(std::int64_t examined);

}  // namespace sievix::ui
