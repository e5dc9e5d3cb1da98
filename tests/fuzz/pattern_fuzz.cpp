// Pattern conditions: the engine's block search (needles searched across a block, lines around
// their occurrences confirmed, lines holding characters that fold into a needle matched whole)
// against RE2 matching each line alone. The input is
//   FLAGS<TAB>PATTERN<TAB>OPERAND1<TAB>TEXT
// where PATTERN is row 0's, in RE2's syntax as sievix-cli takes it (in the locale's encoding),
// and TEXT, the rest of the input, is the text filtered. FLAGS choose one thing a character
// (Choice and Number in fuzz_support.h; a missing character takes the first choice):
//    0     row 0's operator: m match, v do not match
//    1     row 1's operator: x none, c contain, n do not contain, e equal, d do not equal,
//          m match, v do not match (OPERAND1 is then a pattern too)
//    2     the joiner: a And, o Or
//    3     the case: i ignored, c counts
//    4     the line ends: a automatic, c CR, l LF
//    5     the locale: u C.UTF-8, t tr_TR.UTF-8, c C, l en_US.ISO-8859-1 (C.UTF-8 if missing)
//    6     the block engine's blocks: a Number of lines, plus one
//    7     the run's reads (or steps through the mapped file): a Number of bytes, plus one
//    8     the parallel run's chunks: a Number of bytes, plus two
// Properties:
// - a pattern that RE2 refuses fails the run (InvalidPattern) before any output is made;
// - otherwise the block engine over the text cut into blocks of whole lines, a run read a few
//   bytes at a time, the same mapped, and a run on two threads in chunks of a few bytes keep the
//   lines that the reference keeps: each line with its patterns matched by RE2 on it alone and
//   its text condition compared by tests/support/reference_filter.h.

#include "fuzz_support.h"
#include "input/input_file.h"
#include "no_progress.h"
#include "reference_filter.h"
#include "run/filter_run.h"
#include "run/output_file.h"
#include "search/block_filter.h"
#include "search/case_folding.h"
#include "search/conditions.h"
#include "search/operands.h"
#include "search/pattern_search.h"
#include "text/line_ends.h"

#include <array>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using sievix::filter::BlockFilter;
using sievix::filter::ByteUnits;
using sievix::filter::CaseFolding;
using sievix::filter::ConditionOperator;
using sievix::filter::ConditionSet;
using sievix::filter::CurrentTextEncoding;
using sievix::filter::Decompression;
using sievix::filter::EncodingChoice;
using sievix::filter::ExistingOutput;
using sievix::filter::FileReading;
using sievix::filter::FilterError;
using sievix::filter::FilterErrorKind;
using sievix::filter::InputDecoding;
using sievix::filter::InputFile;
using sievix::filter::IsPattern;
using sievix::filter::Joiner;
using sievix::filter::LineEndRule;
using sievix::filter::LineEnds;
using sievix::filter::LinePattern;
using sievix::filter::LineReading;
using sievix::filter::NoProgress;
using sievix::filter::OperandEncoding;
using sievix::filter::OutputFile;
using sievix::filter::OutputPieces;
using sievix::filter::PatternForSearch;
using sievix::filter::PatternOperandProblem;
using sievix::filter::RunCounts;
using sievix::filter::RunFilterOnFiles;
using sievix::filter::TextEncoding;
using sievix::fuzz::Check;
using sievix::fuzz::Choice;
using sievix::fuzz::Number;
using sievix::fuzz::ReadWhole;
using sievix::fuzz::Shown;
namespace reference = sievix::filter::reference;

constexpr std::array kPatternOperators = {ConditionOperator::Match, ConditionOperator::DoNotMatch};
constexpr std::array kOperators = {ConditionOperator::NotChosen,    ConditionOperator::Contain,
                                   ConditionOperator::DoNotContain, ConditionOperator::Equal,
                                   ConditionOperator::DoNotEqual,   ConditionOperator::Match,
                                   ConditionOperator::DoNotMatch};
constexpr std::array kJoiners = {Joiner::JoinAnd, Joiner::JoinOr};
constexpr std::array kLineEnds = {LineEnds::Auto, LineEnds::Cr, LineEnds::Lf};
constexpr std::array kLocales = {"C.UTF-8", "tr_TR.UTF-8", "C", "en_US.ISO-8859-1"};
// The text as it is: a run must neither decompress nor decode what the fuzzer writes.
const InputDecoding kAsItIs{Decompression::Never, EncodingChoice::None, {}, {}};

struct Case {
  ConditionSet conditions;  // patterns as given, in the locale's encoding
  LineEnds lineEnds = LineEnds::Auto;
  const char* locale = kLocales[0];
  std::size_t blockLines = 1;
  std::size_t readSize = 1;
  std::size_t chunkSize = 2;
  std::string text;
};

Case Read(std::string_view input) {
  const std::vector<std::string_view> fields = sievix::fuzz::SplitFields(input, '\t', 4);
  const std::string_view flags = fields[0];
  Case c;
  c.conditions.rows[0] = {kPatternOperators[Choice(flags, 0, "mv")], std::string(fields[1])};
  c.conditions.rows[1] = {kOperators[Choice(flags, 1, "xcnedmv")], std::string(fields[2])};
  c.conditions.joiner = kJoiners[Choice(flags, 2, "ao")];
  c.conditions.caseSensitive = Choice(flags, 3, "ic") == 1;
  c.lineEnds = kLineEnds[Choice(flags, 4, "acl")];
  c.locale = kLocales[Choice(flags, 5, "utcl")];
  c.blockLines = Number(flags, 6, 0) + 1;
  c.readSize = Number(flags, 7, 0) + 1;
  c.chunkSize = Number(flags, 8, 0) + 2;
  c.text = fields[3];
  return c;
}

std::string PathOf(const char* name) {
  return (sievix::fuzz::ScratchFolder() / name).string();
}

// The conditions as the search takes them: patterns in UTF-8.
ConditionSet ForSearch(ConditionSet conditions) {
  for (auto& row : conditions.rows)
    if (IsPattern(row.conditionOperator))
      row.operand = *PatternForSearch(row.operand, OperandEncoding::Locale);
  return conditions;
}

std::string Described(const RunCounts& counts) {
  return std::to_string(counts.kept) + " kept, " + std::to_string(counts.removed) + " removed";
}

void CheckKept(const std::string& output, const RunCounts& counts, const reference::Run& expected,
               const char* property, const std::function<std::string()>& seen) {
  Check(output == expected.output && counts.kept == expected.counts.kept &&
            counts.removed == expected.counts.removed,
        property, [&] {
          return seen() + ": output \"" + Shown(output) + "\" (" + Described(counts) +
                 "), the reference's \"" + Shown(expected.output) + "\" (" +
                 Described(expected.counts) + ")";
        });
}

// The block engine over the text cut into blocks of c.blockLines lines, each in a buffer of its
// own of exactly its size.
std::string FilteredInBlocks(const Case& c, const ConditionSet& conditions, LineEnds lineEnds,
                             const InputFile& in, RunCounts& counts) {
  const std::string path = PathOf("blocks");
  OutputFile output = OutputFile::Create(path, ExistingOutput::Replace, in);
  const char* const textEnd = c.text.data() + c.text.size();
  const ByteUnits text(c.text.data(), textEnd);
  const LineEndRule rule(lineEnds);
  std::optional<BlockFilter> filter;
  for (const char* at = c.text.data(); at < textEnd;) {
    const char* end = at;
    for (std::size_t line = 0; line < c.blockLines && end < textEnd; ++line)
      end = rule.LineFrom(text, end).next;
    const auto size = static_cast<std::size_t>(end - at);
    const std::unique_ptr<char[]> block(new char[size]);
    std::memcpy(block.get(), at, size);
    if (!filter)
      filter.emplace(conditions, CaseFolding::ForCurrentLocale(), lineEnds, block.get(),
                     block.get() + size);
    OutputPieces kept;
    filter->Filter(block.get(), block.get() + size, kept, counts);
    output.Write(kept);
    at = end;
  }
  output.Close();
  return ReadWhole(path);
}

// A run over the input file as reading says; its output, or the error it stopped with.
std::string Run(const Case& c, const LineReading& reading, RunCounts& counts,
                std::optional<FilterError>& failure) {
  const std::string outPath = PathOf("out");
  ::unlink(outPath.c_str());
  InputFile in = InputFile::Open(PathOf("in"));
  try {
    OutputFile output = OutputFile::Create(outPath, ExistingOutput::Refuse, in);
    NoProgress progress;
    counts = RunFilterOnFiles(in, output, c.conditions, progress, reading, kAsItIs);
  } catch (const FilterError& error) {
    failure = error;
    return {};
  }
  return ReadWhole(outPath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Case c = Read(sievix::fuzz::AsText(data, size));
  if (std::setlocale(LC_CTYPE, c.locale) == nullptr)
    std::setlocale(LC_CTYPE, kLocales[0]);
  const bool utf8 = CurrentTextEncoding() == TextEncoding::Utf8;
  const auto seen = [&] {
    return "input \"" + Shown(sievix::fuzz::AsText(data, size)) + "\" in " +
           std::setlocale(LC_CTYPE, nullptr);
  };
  sievix::fuzz::WriteWhole(PathOf("in"), c.text);
  LineReading reading;
  reading.lineEnds = c.lineEnds;
  reading.readSize = c.readSize;
  reading.parallelFrom = 0;
  reading.fileReading = FileReading::Read;

  bool refused = false;
  for (const auto& row : c.conditions.rows) {
    refused = refused || (IsPattern(row.conditionOperator) &&
                          PatternOperandProblem(row.operand, OperandEncoding::Locale,
                                                c.conditions.caseSensitive));
  }
  if (refused) {
    RunCounts counts;
    std::optional<FilterError> failure;
    Run(c, reading, counts, failure);
    Check(failure && failure->Kind() == FilterErrorKind::InvalidPattern,
          "a pattern RE2 refuses fails the run", seen);
    Check(::access(PathOf("out").c_str(), F_OK) != 0, "a refused pattern makes no output", seen);
    return 0;
  }

  // The reference: RE2 on each line alone, without needles or blocks.
  const ConditionSet forSearch = ForSearch(c.conditions);
  std::array<std::unique_ptr<LinePattern>, 2> alone;
  for (std::size_t i = 0; i < alone.size(); ++i)
    if (IsPattern(forSearch.rows[i].conditionOperator))
      alone[i] =
          std::make_unique<LinePattern>(forSearch.rows[i].operand, c.conditions.caseSensitive,
                                        CaseFolding::ForCurrentLocale().Characters());
  const reference::PatternMatcher matcher = [&alone](std::size_t row, const std::string& line) {
    return alone[row]->Matches(line);
  };
  const reference::Run expected = reference::Filter(
      c.text, c.conditions, utf8, c.lineEnds, sievix::filter::kDefaultMaxLineLength, &matcher);

  RunCounts counts;
  const std::string blocks = FilteredInBlocks(c, forSearch, reference::Decided(c.text, c.lineEnds),
                                              InputFile::Open(PathOf("in")), counts);
  CheckKept(blocks, counts, expected, "the block engine keeps the lines RE2 matches alone",
            [&] { return seen() + ", blocks of " + std::to_string(c.blockLines) + " lines"; });

  const auto checkRun = [&](const std::string& how) {
    RunCounts runCounts;
    std::optional<FilterError> failure;
    const std::string output = Run(c, reading, runCounts, failure);
    Check(!failure, "a run ends without error",
          [&] { return seen() + ", " + how + ": " + failure->Reason(); });
    CheckKept(output, runCounts, expected, "a run keeps the lines RE2 matches alone",
              [&] { return seen() + ", " + how; });
  };
  checkRun("reads of " + std::to_string(c.readSize));
  reading.fileReading = FileReading::Mapped;
  checkRun("mapped, steps of " + std::to_string(c.readSize));
  reading.fileReading = FileReading::Auto;
  reading.readSize = sievix::filter::kDefaultReadSize;
  reading.parallelFrom = 1;
  reading.chunkSize = c.chunkSize;
  reading.threads = 2;
  checkRun("chunks of " + std::to_string(c.chunkSize));
  return 0;
}
