#pragma once
// What the engine's tests share: a condition, the error a failing run throws, a run over a file's
// text with its output and counts, and a limit on the process's address space.

#include "input/input_file.h"
#include "run/filter_run.h"
#include "run/output_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <utility>

namespace sievix::filter {

// The FilterError that action throws; when it throws none, a failure of the test and nothing.
template <typename Action>
std::optional<FilterError> ErrorOf(Action action) {
  try {
    action();
  } catch (const FilterError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return std::nullopt;
}

// One condition: the line must contain operand.
inline ConditionSet Contain(std::string operand) {
  ConditionSet set;
  set.rows[0] = {ConditionOperator::Contain, std::move(operand)};
  return set;
}

// Counts the window's turns, and asks for a stop after stopAfterYields of them.
class CountingProgress : public RunProgress {
 public:
  void YieldToWindow() override { ++yields; }
  void ShowLinesExamined(std::int64_t examined) override { shown = examined; }
  bool StopRequested() override { return yields > stopAfterYields; }

  int yields = 0;
  int stopAfterYields = 1 << 30;
  std::int64_t shown = 0;
};

struct Outcome {
  std::string output;
  RunCounts counts;
};

// A run over input, written to a file in folder first; the output's bytes and the counts.
inline Outcome Filtered(const testing::TempFolder& folder, const std::string& input,
                        const ConditionSet& conditions, const LineReading& reading = {},
                        const InputDecoding& decoding = {}) {
  testing::WriteFile(folder.File("in"), input);
  InputFile in = InputFile::Open(folder.File("in"));
  OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
  CountingProgress progress;
  const RunCounts counts = RunFilterOnFiles(in, out, conditions, progress, reading, decoding);
  return {testing::ReadFile(folder.File("out")), counts};
}

// Sets the process's address space to what it uses now and room more.
inline void LimitAddressSpace(std::size_t room) {
  const std::string status = testing::ReadFile("/proc/self/status");
  const std::size_t at = status.find("VmSize:");
  ASSERT_NE(at, std::string::npos);
  const std::size_t used = std::stoul(status.substr(at + 7)) << 10;
  const rlimit limit{used + room, used + room};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
}

}  // namespace sievix::filter
