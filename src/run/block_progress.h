#pragma once
// What a run tells its RunProgress between blocks, the same on one thread and on several.

#include "run/run_progress.h"
#include "text/filter_error.h"
#include "text/run_counts.h"

#include <cstdint>
#include <string>

namespace sievix::filter {

class BlockProgress {
 public:
  BlockProgress(RunProgress& progress, const std::string& inputPath)
      : progress_(progress), inputPath_(inputPath) {}

  // Before a block: the window's turn, after which a stop it asked for ends the run.
  void BeforeBlock() {
    progress_.YieldToWindow();
    if (progress_.StopRequested())
      throw FilterError(FilterErrorKind::Stopped, inputPath_, "the run was stopped");
  }

  // After a block: the lines examined, in multiples of 50 (see RunProgress).
  void AfterBlock(const RunCounts& counts) {
    if (counts.examined / 50 > fifties_) {
      fifties_ = counts.examined / 50;
      progress_.ShowLinesExamined(fifties_ * 50);
    }
  }

 private:
  RunProgress& progress_;
  const std::string& inputPath_;
  std::int64_t fifties_ = 0;
};

}  // namespace sievix::filter
