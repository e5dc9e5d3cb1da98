#pragma once
// A run's progress that nobody watches: for tests and fuzz targets that only want the outcome.

#include "run/run_progress.h"

#include <cstdint>

namespace sievix::filter {

class NoProgress : public RunProgress {
 public:
  void YieldToWindow() override {}
  void ShowLinesExamined(std::int64_t /*examined*/) override {}
};

}  // namespace sievix::filter
