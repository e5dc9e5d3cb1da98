// The line test over a block of typical log lines, as the engine calls it.

#include "filter/case_folding.h"
#include "filter/line_matcher.h"

#include <benchmark/benchmark.h>

#include <array>
#include <clocale>
#include <string>
#include <vector>

namespace {

using namespace sievix::filter;

using Samples = std::array<const char*, 4>;

const Samples kEnglishLog = {
    "2026-12-14 10:01:07.001 INFO  [auth] configuration reloaded, 251 entries",
    "2026-12-14 10:01:08.412 DEBUG [search] cache miss for key item:51200",
    "2026-12-14 10:01:09.007 WARN  [gateway] timeout waiting for upstream (attempt 3)",
    "2026-12-14 10:01:09.118 ERROR [storage] connection reset by peer after 4096 bytes",
};

// Lines with accented letters, where a non-ASCII operand must be upper-cased line by line.
const Samples kFrenchLog = {
    "2026-12-14 10:01:07.001 INFO  [auth] configuration rechargée, 251 entrées",
    "2026-12-14 10:01:08.412 DEBUG [search] clé absente du cache : article 51200",
    "2026-12-14 10:01:09.007 WARN  [gateway] délai dépassé en attendant l'amont (essai 3)",
    "2026-12-14 10:01:09.118 ERROR [storage] connexion réinitialisée après 4096 octets",
};

std::string MakeLog(const Samples& samples,
                    std::vector<std::pair<std::size_t, std::size_t>>& lines) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    const std::size_t begin = text.size();
    text += samples[(i * 7) % 4];
    lines.emplace_back(begin, text.size());
    text += "\r\n";
  }
  return text;
}

void RunMatcher(benchmark::State& state, ConditionSet set, const Samples& samples = kEnglishLog) {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  const std::string text = MakeLog(samples, lines);
  LineMatcher matcher(set, CaseFolding::ForCurrentLocale());
  for (auto _ : state) {
    matcher.StartBlock(text.data() + text.size());
    int kept = 0;
    for (const auto& [begin, end] : lines)
      kept += matcher.Keep(text.data() + begin, text.data() + end);
    benchmark::DoNotOptimize(kept);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

ConditionSet Row(ConditionOperator op, std::string operand, bool caseSensitive) {
  ConditionSet set;
  set.rows[0] = {op, std::move(operand)};
  set.caseSensitive = caseSensitive;
  return set;
}

void ContainCaseSensitive(benchmark::State& state) {
  RunMatcher(state, Row(ConditionOperator::Contain, "timeout", true));
}
void ContainIgnoringCase(benchmark::State& state) {
  RunMatcher(state, Row(ConditionOperator::Contain, "TIMEOUT", false));
}
void DoNotContainIgnoringCase(benchmark::State& state) {
  RunMatcher(state, Row(ConditionOperator::DoNotContain, "info", false));
}
void EqualIgnoringCase(benchmark::State& state) {
  RunMatcher(state, Row(ConditionOperator::Equal, "nothing like it", false));
}
void NonAsciiOperand(benchmark::State& state) {
  RunMatcher(state, Row(ConditionOperator::Contain, "\xC3\xA9t\xC3\xA9", false));
}
void NonAsciiOperandInNonAsciiText(benchmark::State& state) {
  RunMatcher(state, Row(ConditionOperator::Contain, "DÉPASSÉ", false), kFrenchLog);
}
void TwoConditions(benchmark::State& state) {
  ConditionSet set = Row(ConditionOperator::Contain, "error", false);
  set.rows[1] = {ConditionOperator::DoNotContain, "timeout"};
  set.joiner = Joiner::JoinAnd;
  RunMatcher(state, set);
}

BENCHMARK(ContainCaseSensitive);
BENCHMARK(ContainIgnoringCase);
BENCHMARK(DoNotContainIgnoringCase);
BENCHMARK(EqualIgnoringCase);
BENCHMARK(NonAsciiOperand);
BENCHMARK(NonAsciiOperandInNonAsciiText);
BENCHMARK(TwoConditions);

}  // namespace

BENCHMARK_MAIN();
