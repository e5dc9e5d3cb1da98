// The engine against the obviously correct filter of tests/support/reference_filter.h. The input is
//   FLAGS|OPERAND0|OPERAND1|TEXT
// where TEXT, the rest of the input, is the text filtered. FLAGS choose one thing a character
// (Choice and Number in fuzz_support.h; a missing character takes the first choice), the way the
// input is filtered among them, so that each input runs one configuration and the target runs
// many inputs a second:
//    0, 1  the rows' operators: c contain, n do not contain, e equal, d do not equal, x none
//    2     the joiner: a And, o Or, - none
//    3     the case: i ignored, c counts
//    4     the line ends: a automatic, c CR, l LF
//    5     the longest line allowed: - the default, else a Number of bytes (0 to 35)
//    6     the locale: u C.UTF-8, t tr_TR.UTF-8, c C, l en_US.ISO-8859-1 (C.UTF-8 if missing)
//    7     the block engine's blocks: a Number of lines, plus one
//    8     the run's reads (or steps through the mapped file): a Number of bytes, plus one
//    9     the parallel run's chunks: a Number of bytes, plus two
//   10     the vector level: x the processor's best, a AVX2, s SSE2, p portable (one the
//          processor lacks is its best)
//   11     what filters: l the line test, b the block engine, r a run read a few bytes at a
//          time, m a run over the mapped file in steps of a few bytes, t a run on threads in
//          chunks of a few bytes
//   12     an empty operand: - as the window takes it (an empty second text is no condition),
//          e as sievix-cli takes it (every condition with an operator takes part)
//   13     the threads of a run on threads: a Number, plus two, at most four
// Properties, each the reference's answer:
// - the line test keeps each line of the text, and each operand taken as a line;
// - the block engine, over the text cut into blocks of whole lines, each in a buffer of exactly
//   its size: the first line that is too long, or else the output and the counts;
// - a run over the text as a file: the output and the counts, or the error for the first line
//   that is too long, with no output left behind.

#include "fuzz_support.h"
#include "input/input_file.h"
#include "no_progress.h"
#include "reference_filter.h"
#include "run/filter_run.h"
#include "run/output_file.h"
#include "search/block_filter.h"
#include "search/case_folding.h"
#include "search/conditions.h"
#include "search/line_fate.h"
#include "search/vector_level.h"
#include "text/line_ends.h"
#include "text/line_limit.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using sievix::filter::ActiveVectorLevel;
using sievix::filter::BlockFilter;
using sievix::filter::ByteUnits;
using sievix::filter::CapVectorLevel;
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
using sievix::filter::FirstLineLongerThan;
using sievix::filter::InputDecoding;
using sievix::filter::InputFile;
using sievix::filter::Joiner;
using sievix::filter::LineEndRule;
using sievix::filter::LineEnds;
using sievix::filter::LineFate;
using sievix::filter::LineReading;
using sievix::filter::NoProgress;
using sievix::filter::OutputFile;
using sievix::filter::OutputPieces;
using sievix::filter::RunCounts;
using sievix::filter::RunFilterOnFiles;
using sievix::filter::RunProgress;
using sievix::filter::TextEncoding;
using sievix::filter::VectorLevel;
using sievix::filter::VectorLevelName;
using sievix::fuzz::Check;
using sievix::fuzz::Choice;
using sievix::fuzz::Number;
using sievix::fuzz::ReadWhole;
using sievix::fuzz::Shown;
namespace reference = sievix::filter::reference;

constexpr std::array kOperators = {ConditionOperator::Contain, ConditionOperator::DoNotContain,
                                   ConditionOperator::Equal, ConditionOperator::DoNotEqual,
                                   ConditionOperator::NotChosen};
constexpr std::array kJoiners = {Joiner::JoinAnd, Joiner::JoinOr, Joiner::NotChosen};
constexpr std::array kLineEnds = {LineEnds::Auto, LineEnds::Cr, LineEnds::Lf};
constexpr std::array kLocales = {"C.UTF-8", "tr_TR.UTF-8", "C", "en_US.ISO-8859-1"};
constexpr std::array kLevels = {VectorLevel::Avx512, VectorLevel::Avx2, VectorLevel::Sse2,
                                VectorLevel::Portable};
// The text as it is: a run must neither decompress nor decode what the fuzzer writes.
const InputDecoding kAsItIs{Decompression::Never, EncodingChoice::None, {}, {}};
// The lines whose test is checked on its own: enough to meet every kind the text holds.
constexpr std::size_t kMostLinesTested = 16;

enum class Way { LineTest, BlockEngine, Read, Mapped, Threads };

struct Case {
  ConditionSet conditions;
  Way way = Way::LineTest;
  unsigned threads = 2;
  LineEnds lineEnds = LineEnds::Auto;
  std::size_t maxLineLength = sievix::filter::kDefaultMaxLineLength;
  const char* locale = kLocales[0];
  std::size_t blockLines = 1;
  std::size_t readSize = 1;
  std::size_t chunkSize = 2;
  VectorLevel runLevel = VectorLevel::Avx512;
  std::string text;
};

Case Read(std::string_view input) {
  const std::vector<std::string_view> fields = sievix::fuzz::SplitFields(input, '|', 4);
  const std::string_view flags = fields[0];
  Case c;
  c.conditions.rows[0] = {kOperators[Choice(flags, 0, "cnedx")], std::string(fields[1])};
  c.conditions.rows[1] = {kOperators[Choice(flags, 1, "cnedx")], std::string(fields[2])};
  c.conditions.joiner = kJoiners[Choice(flags, 2, "ao-")];
  c.conditions.caseSensitive = Choice(flags, 3, "ic") == 1;
  c.lineEnds = kLineEnds[Choice(flags, 4, "acl")];
  if (flags.size() > 5 && flags[5] != '-')
    c.maxLineLength = Number(flags, 5, 0);
  c.locale = kLocales[Choice(flags, 6, "utcl")];
  c.blockLines = Number(flags, 7, 0) + 1;
  c.readSize = Number(flags, 8, 0) + 1;
  c.chunkSize = Number(flags, 9, 0) + 2;
  c.runLevel = kLevels[Choice(flags, 10, "xasp")];
  c.way = static_cast<Way>(Choice(flags, 11, "lbrmt"));
  c.conditions.emptyOperandsTakePart = Choice(flags, 12, "-e") == 1;
  c.threads = static_cast<unsigned>(std::min<std::size_t>(Number(flags, 13, 0) + 2, 4));
  c.text = fields[3];
  return c;
}

std::string PathOf(const char* name) {
  return (sievix::fuzz::ScratchFolder() / name).string();
}

bool Same(const RunCounts& a, const RunCounts& b) {
  return a.kept == b.kept && a.removed == b.removed && a.examined == b.examined;
}

std::string Described(const RunCounts& counts) {
  return std::to_string(counts.kept) + " kept, " + std::to_string(counts.removed) + " removed, " +
         std::to_string(counts.examined) + " examined";
}

// What the engine gave against what the reference gives.
std::string Compared(const std::string& output, const RunCounts& counts,
                     const reference::Run& expected) {
  return "output \"" + Shown(output) + "\" (" + Described(counts) + "), the reference's \"" +
         Shown(expected.output) + "\" (" + Described(expected.counts) + ")";
}

// The block engine over the text cut into blocks of c.blockLines lines, each in a buffer of its
// own of exactly its size, its kept lines written to a file as a run writes them.
std::string FilteredInBlocks(const Case& c, LineEnds lineEnds, const InputFile& in,
                             RunCounts& counts) {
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
    if (!filter) {
      filter.emplace(c.conditions, CaseFolding::ForCurrentLocale(), lineEnds, block.get(),
                     block.get() + std::min(sievix::filter::kSampleSize, size));
    }
    OutputPieces kept;
    filter->Filter(block.get(), block.get() + size, kept, counts);
    output.Write(kept);
    at = end;
  }
  output.Close();
  return ReadWhole(path);
}

// What a finding says of the input and the run; made only for a finding.
using Seen = std::function<std::string()>;

void CheckBlockEngine(const Case& c, const reference::Run& expected, const InputFile& in,
                      const Seen& seen) {
  const LineEnds lineEnds = reference::Decided(c.text, c.lineEnds);
  const std::int64_t tooLong =
      FirstLineLongerThan(c.text.data(), c.text.data() + c.text.size(), lineEnds, c.maxLineLength);
  Check(tooLong == expected.tooLongLine, "the first line that is too long is found", [&] {
    return seen() + ": line " + std::to_string(tooLong) + ", the reference's " +
           std::to_string(expected.tooLongLine);
  });
  if (tooLong != 0)
    return;
  RunCounts counts;
  const std::string output = FilteredInBlocks(c, lineEnds, in, counts);
  Check(output == expected.output && Same(counts, expected.counts),
        "the block engine keeps the reference's lines", [&] {
          return seen() + ", at " + VectorLevelName(ActiveVectorLevel()) + ": " +
                 Compared(output, counts, expected);
        });
}

void CheckLineTest(const Case& c, bool utf8, const Seen& seen) {
  std::vector<std::string> lines = reference::Lines(c.text, reference::Decided(c.text, c.lineEnds));
  lines.resize(std::min(lines.size(), kMostLinesTested));
  lines.push_back(c.conditions.rows[0].operand);
  lines.push_back(c.conditions.rows[1].operand);
  // The test TestLine makes of each line, made once for all of them.
  LineFate fate(c.conditions, CaseFolding::ForCurrentLocale());
  for (const std::string& line : lines) {
    Check(fate.Keep(line) == reference::LineKept(line, c.conditions, utf8),
          "the line test keeps the reference's lines",
          [&] { return seen() + ", line \"" + Shown(line) + "\""; });
  }
}

// A run over the input file (written already) as reading says.
void CheckRun(const Case& c, const reference::Run& expected, const LineReading& reading,
              const Seen& seen) {
  const std::string inPath = PathOf("in");
  const std::string outPath = PathOf("out");
  ::unlink(outPath.c_str());
  InputFile in = InputFile::Open(inPath);
  std::optional<FilterError> failure;
  RunCounts counts;
  try {
    OutputFile output = OutputFile::Create(outPath, ExistingOutput::Refuse, in);
    NoProgress progress;
    counts = RunFilterOnFiles(in, output, c.conditions, progress, reading, kAsItIs);
  } catch (const FilterError& error) {
    failure = error;
  }
  if (expected.tooLongLine != 0) {
    const std::string reason = reference::TooLongReason(expected.tooLongLine, c.maxLineLength);
    Check(failure && failure->Kind() == FilterErrorKind::LineTooLong && failure->Reason() == reason,
          "a run stops at the first line that is too long", [&] {
            return seen() + ": " + (failure ? "\"" + failure->Reason() + "\"" : "no error") +
                   ", not \"" + reason + "\"";
          });
    Check(::access(outPath.c_str(), F_OK) != 0, "a run that fails leaves no output", seen);
    return;
  }
  Check(!failure, "a run ends without error", [&] { return seen() + ": " + failure->Reason(); });
  const std::string output = ReadWhole(outPath);
  Check(output == expected.output && Same(counts, expected.counts),
        "a run keeps the reference's lines",
        [&] { return seen() + ": " + Compared(output, counts, expected); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Case c = Read(sievix::fuzz::AsText(data, size));
  if (std::setlocale(LC_CTYPE, c.locale) == nullptr)
    std::setlocale(LC_CTYPE, kLocales[0]);
  const bool utf8 = CurrentTextEncoding() == TextEncoding::Utf8;
  const Seen seen = [&] {
    return "input \"" + Shown(sievix::fuzz::AsText(data, size)) + "\" in " +
           std::setlocale(LC_CTYPE, nullptr);
  };
  const reference::Run expected =
      reference::Filter(c.text, c.conditions, utf8, c.lineEnds, c.maxLineLength);

  CapVectorLevel(c.runLevel);
  if (c.way == Way::LineTest) {
    CheckLineTest(c, utf8, seen);
    return 0;
  }
  const std::string inPath = PathOf("in");
  sievix::fuzz::WriteWhole(inPath, c.text);
  if (c.way == Way::BlockEngine) {
    CheckBlockEngine(c, expected, InputFile::Open(inPath), seen);
    return 0;
  }
  LineReading reading;
  reading.lineEnds = c.lineEnds;
  reading.maxLineLength = c.maxLineLength;
  reading.readSize = c.readSize;
  reading.parallelFrom = 0;
  reading.fileReading = c.way == Way::Mapped ? FileReading::Mapped : FileReading::Read;
  std::string what =
      (c.way == Way::Mapped ? "mapped, steps of " : "reads of ") + std::to_string(c.readSize);
  if (c.way == Way::Threads) {
    reading.fileReading = FileReading::Auto;
    reading.readSize = sievix::filter::kDefaultReadSize;
    reading.parallelFrom = 1;
    reading.chunkSize = c.chunkSize;
    reading.threads = c.threads;
    what = std::to_string(c.threads) + " threads, chunks of " + std::to_string(c.chunkSize);
  }
  const std::string level = VectorLevelName(ActiveVectorLevel());
  CheckRun(c, expected, reading, [&] { return seen() + ", " + what + " at " + level; });
  return 0;
}
