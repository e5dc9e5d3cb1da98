// The engine's two roles over typical log lines: each line confirmed on its own, and the block
// search that a run uses wherever the conditions allow (blocks of a read's size, as a run gets
// them).
// The block search is also timed on inputs made to defeat it, which must cost about what
// ordinary text of the same size costs.

#include "input/input_file.h"
#include "run/output_file.h"
#include "search/block_filter.h"
#include "search/case_folding.h"
#include "search/line_fate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace sievix::filter;

using Samples = std::array<const char*, 4>;

// Four ASCII-only lines for MakeLog to repeat. "timeout" is in the WARN line and "info", ignoring
// case, only at the INFO level, so each operand below meets a known quarter of the lines.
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

// Makes 20000 lines, each followed by CR LF, and records each line's [begin, end) offsets without
// the terminator, since Keep is handed one line alone. The index (i * 7) % 4 runs 0, 3, 2, 1 and
// repeats, so each sample fills 5000 lines and no two neighbours are the same.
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

void RunLineByLine(benchmark::State& state, ConditionSet set,
                   const Samples& samples = kEnglishLog) {
  // Set before ForCurrentLocale, so that case is folded the same way whatever locale the benchmark
  // was started in.
  std::setlocale(LC_ALL, "C.UTF-8");
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  const std::string text = MakeLog(samples, lines);
  LineFate fate(set, CaseFolding::ForCurrentLocale());
  // Each iteration confirms all 20000 lines. The kept count goes to DoNotOptimize, so the calls
  // cannot be dropped.
  for (auto _ : state) {
    int kept = 0;
    for (const auto& [begin, end] : lines)
      kept += fate.Keep(std::string_view(text.data() + begin, end - begin));
    benchmark::DoNotOptimize(kept);
  }
  // Counts the whole text per iteration, CR LF included, the same way RunBlocks counts its text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A set with one condition in its first row. The second row keeps its default.
ConditionSet Row(ConditionOperator op, std::string operand, bool caseSensitive) {
  ConditionSet set;
  set.rows[0] = {op, std::move(operand)};
  set.caseSensitive = caseSensitive;
  return set;
}

void ContainCaseSensitive(benchmark::State& state) {
  RunLineByLine(state, Row(ConditionOperator::Contain, "timeout", true));
}
void ContainIgnoringCase(benchmark::State& state) {
  RunLineByLine(state, Row(ConditionOperator::Contain, "TIMEOUT", false));
}
void DoNotContainIgnoringCase(benchmark::State& state) {
  RunLineByLine(state, Row(ConditionOperator::DoNotContain, "info", false));
}
void EqualIgnoringCase(benchmark::State& state) {
  // No sample line equals this operand, so every line is removed.
  RunLineByLine(state, Row(ConditionOperator::Equal, "nothing like it", false));
}
void NonAsciiOperand(benchmark::State& state) {
  RunLineByLine(state, Row(ConditionOperator::Contain, "\xC3\xA9t\xC3\xA9", false));
}
void NonAsciiOperandInNonAsciiText(benchmark::State& state) {
  // An upper-case operand for the lower-case "dépassé" in the French WARN line, so folding must
  // handle letters outside ASCII.
  RunLineByLine(state, Row(ConditionOperator::Contain, "DÉPASSÉ", false), kFrenchLog);
}
void TwoConditions(benchmark::State& state) {
  // Ignoring case, "error" appears only in the ERROR line, and that line has no "timeout". Joined
  // with AND, one line in four is kept.
  ConditionSet set = Row(ConditionOperator::Contain, "error", false);
  set.rows[1] = {ConditionOperator::DoNotContain, "timeout"};
  set.joiner = Joiner::JoinAnd;
  RunLineByLine(state, set);
}

BENCHMARK(ContainCaseSensitive);
BENCHMARK(ContainIgnoringCase);
BENCHMARK(DoNotContainIgnoringCase);
BENCHMARK(EqualIgnoringCase);
BENCHMARK(NonAsciiOperand);
BENCHMARK(NonAsciiOperandInNonAsciiText);
BENCHMARK(TwoConditions);

// ---- the block search -------------------------------------------------------------------

// A server log like bench/make-log's, of about size bytes: rare errors, common debug lines.
std::string ServerLog(std::size_t size, const char* terminator) {
  // A hundred entries, so a random index picks INFO about 55% of the time, DEBUG 30%, WARN 11% and
  // ERROR 4%. The table is built once, on the first call.
  static const std::vector<const char*> levels = [] {
    std::vector<const char*> all;
    all.insert(all.end(), 55, "INFO ");
    all.insert(all.end(), 30, "DEBUG");
    all.insert(all.end(), 11, "WARN ");
    all.insert(all.end(), 4, "ERROR");
    return all;
  }();
  const std::array<const char*, 7> services = {"auth",    "billing", "search",   "gateway",
                                               "storage", "mailer",  "scheduler"};
  const std::array<const char*, 12> messages = {
      "request handled in # ms",
      "user # signed in from 10.0.#.#",
      "cache miss for key item:#",
      "connection reset by peer after # bytes",
      "timeout waiting for upstream (attempt #)",
      "queued job # for later",
      "Disk usage at #% on volume #",
      "retrying write of block #",
      "configuration reloaded, # entries",
      "GET /api/items/# status=200 cache=hit",
      "GET /api/items/# status=200 cache=miss",
      "POST /api/orders status=# cache=miss",
  };
  // A fixed seed, so each call with the same size and terminator makes the same text and timings
  // can be compared between runs.
  std::mt19937 random(2026);
  std::string text;
  // Whole lines are added until size is reached, so the text ends with a terminator and can exceed
  // size by less than one line.
  for (int i = 0; text.size() < size; ++i) {
    text += "2026-12-14 " + std::to_string(10 + i % 14) + ":" + std::to_string(10 + i % 50) +
            ":07." + std::to_string(100 + i % 900) + " " + levels[random() % levels.size()] + " [" +
            services[random() % services.size()] + "] ";
    // Each '#' in a message becomes a random number below 1000000, so lines vary in length and
    // content.
    for (const char* c = messages[random() % messages.size()]; *c != 0; ++c) {
      if (*c == '#')
        text += std::to_string(random() % 1000000);
      else
        text += *c;
    }
    text += terminator;
  }
  return text;
}

// Lines of lineLength copies of fill, about size bytes in all.
std::string Repeated(std::size_t size, std::size_t lineLength, char fill, const char* terminator) {
  // Each line is lineLength bytes of fill plus the terminator. Whole lines are appended until size
  // is reached, as ServerLog does.
  std::string line(lineLength, fill);
  line += terminator;
  std::string text;
  while (text.size() < size)
    text += line;
  return text;
}

// 8 MiB of server log for each ordinary block benchmark.
constexpr std::size_t kBlockInput = std::size_t{8} << 20;
// Smaller, so that a search that fell back to quadratic time would still end.
constexpr std::size_t kAdversarialInput = std::size_t{2} << 20;

// Filters text in blocks of whole lines of about a read's size, as a run does.
void RunBlocks(benchmark::State& state, const std::string& text, const ConditionSet& set,
               LineEnds lineEnds) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // With CR line ends, blocks are cut after a CR. The CR LF check below keeps the LF with its CR.
  const char lineEnd = lineEnds == LineEnds::Lf ? '\n' : '\r';
  std::vector<std::pair<const char*, const char*>> blocks;
  for (const char* at = text.data(); at < text.data() + text.size();) {
    // A block of at most kDefaultReadSize bytes. Unless it is the last block, it is shortened to
    // end just after its last line end. A window with no line end at all takes the rest of the
    // text, so a block ends at a line end or at the end of the text.
    const char* end = std::min(at + kDefaultReadSize, text.data() + text.size());
    if (end < text.data() + text.size()) {
      const auto* last =
          static_cast<const char*>(memrchr(at, lineEnd, static_cast<std::size_t>(end - at)));
      end = last != nullptr ? last + 1 : text.data() + text.size();
      // Cutting after the CR of a CR LF pair would start the next block with a lone LF.
      if (lineEnd == '\r' && *end == '\n')
        ++end;
    }
    blocks.emplace_back(at, end);
    at = end;
  }
  // The filter is built from at most the first kSampleSize bytes of the text, outside the timed
  // loop.
  const std::size_t sample = std::min(kSampleSize, text.size());
  BlockFilter filter(set, CaseFolding::ForCurrentLocale(), lineEnds, text.data(),
                     text.data() + sample);
  // Counts accumulate over every iteration. They are only kept alive, never checked.
  RunCounts counts;
  for (auto _ : state) {
    for (const auto& [begin, end] : blocks) {
      // A fresh OutputPieces for each block, so kept pieces do not pile up across blocks and
      // iterations.
      OutputPieces kept;
      filter.Filter(begin, end, kept, counts);
      benchmark::DoNotOptimize(kept);
    }
  }
  benchmark::DoNotOptimize(counts);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Two conditions joined by joiner, sharing one case setting.
ConditionSet Two(ConditionOperator op0, std::string operand0, Joiner joiner, ConditionOperator op1,
                 std::string operand1, bool caseSensitive) {
  ConditionSet set = Row(op0, std::move(operand0), caseSensitive);
  set.rows[1] = {op1, std::move(operand1)};
  set.joiner = joiner;
  return set;
}

// Each log is built once, on first use, and shared by the benchmarks below.
const std::string& CrLfLog() {
  static const std::string log = ServerLog(kBlockInput, "\r\n");
  return log;
}
const std::string& LfLog() {
  static const std::string log = ServerLog(kBlockInput, "\n");
  return log;
}

using Op = ConditionOperator;

// The workloads of bench/compare-with-ripgrep.
void BlockContainIgnoringCase(benchmark::State& state) {
  // ERROR is about 4% of the levels, so few lines are kept. Ignoring case, "error" finds the
  // upper-case level.
  RunBlocks(state, CrLfLog(), Row(Op::Contain, "error", false), LineEnds::Cr);
}
void BlockContainCaseSensitive(benchmark::State& state) {
  RunBlocks(state, CrLfLog(), Row(Op::Contain, "status=500", true), LineEnds::Cr);
}
void BlockDoNotContain(benchmark::State& state) {
  // DEBUG is about 30% of the levels, so about 70% of the lines are kept.
  RunBlocks(state, CrLfLog(), Row(Op::DoNotContain, "DEBUG", true), LineEnds::Cr);
}
void BlockDoNotContainIgnoringCase(benchmark::State& state) {
  RunBlocks(state, CrLfLog(), Row(Op::DoNotContain, "debug", false), LineEnds::Cr);
}
void BlockEqualNothing(benchmark::State& state) {
  // No whole log line equals "nothing", so no line is kept.
  RunBlocks(state, CrLfLog(), Row(Op::Equal, "nothing", true), LineEnds::Cr);
}
void BlockContainAndNot(benchmark::State& state) {
  // The WARN lines, about 11%, minus those whose message has cache=hit.
  RunBlocks(state, CrLfLog(),
            Two(Op::Contain, "WARN", Joiner::JoinAnd, Op::DoNotContain, "cache=hit", true),
            LineEnds::Cr);
}
void BlockContainIgnoringCaseLf(benchmark::State& state) {
  // The same search as BlockContainIgnoringCase, over LF text.
  RunBlocks(state, LfLog(), Row(Op::Contain, "error", false), LineEnds::Lf);
}

BENCHMARK(BlockContainIgnoringCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockContainCaseSensitive)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockDoNotContain)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockDoNotContainIgnoringCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockEqualNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockContainAndNot)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockContainIgnoringCaseLf)->Unit(benchmark::kMillisecond);

// Inputs made to defeat the search: every position a near miss of a long operand. Each should
// cost about what the server log of the same size costs.
void NearMissIgnoringCase(benchmark::State& state) {
  // Each line has 49999 'a' and the operand has 50000. The operand is never found, yet every
  // position starts a match that fails only at the line end. About 42 such lines fill 2 MiB.
  static const std::string text = Repeated(kAdversarialInput, 49999, 'a', "\n");
  RunBlocks(state, text, Row(Op::Contain, std::string(50000, 'a'), false), LineEnds::Lf);
}
void NearMissCaseSensitive(benchmark::State& state) {
  static const std::string text = Repeated(kAdversarialInput, 49999, 'a', "\n");
  RunBlocks(state, text, Row(Op::Contain, std::string(50000, 'a'), true), LineEnds::Lf);
}
void RepeatedBytesIgnoringCase(benchmark::State& state) {
  // Lines of 199 '=' against an operand of 200 '=': again one byte short on every line.
  static const std::string text = Repeated(kAdversarialInput, 199, '=', "\n");
  RunBlocks(state, text, Row(Op::Contain, std::string(200, '='), false), LineEnds::Lf);
}
void RepeatedBytesFound(benchmark::State& state) {
  // Each line of 400 '=' contains the 200-byte operand, so it is found on every line and
  // DoNotContain removes every line.
  static const std::string text = Repeated(kAdversarialInput, 400, '=', "\n");
  RunBlocks(state, text, Row(Op::DoNotContain, std::string(200, '='), false), LineEnds::Lf);
}

BENCHMARK(NearMissIgnoringCase)->Unit(benchmark::kMillisecond);
BENCHMARK(NearMissCaseSensitive)->Unit(benchmark::kMillisecond);
BENCHMARK(RepeatedBytesIgnoringCase)->Unit(benchmark::kMillisecond);
BENCHMARK(RepeatedBytesFound)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs every benchmark registered above, with Google Benchmark's usual command-line options.
BENCHMARK_MAIN();
