/*
 * Checks ParseCommandLine and ParseSize against argument lists as a shell would hand them over.
 * ParseCommandLine returns a variant of CliOptions or UsageError: Parsed unwraps the first and
 * turns the second into a test failure, while the refusal tests read the UsageError's message and
 * summary directly. The cases pin the grammar: at most two conditions with one joiner, bundled
 * short flags, "--" ending options, -o turning every operand into an input, sizes with binary
 * suffixes, and K/N parts. They also pin the exact wording of every refusal, and the help text's
 * examples are parsed so they stay valid.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace sievix::cli {
namespace {

using filter::ConditionOperator;
using filter::Joiner;

// On a UsageError this records a failure without stopping the test and returns a default
// CliOptions. The expectations that follow then compare against defaults instead of throwing from
// std::get.
CliOptions Parsed(std::vector<std::string> arguments) {
  auto result = ParseCommandLine(arguments);
  if (auto* error = std::get_if<UsageError>(&result)) {
    ADD_FAILURE() << "usage error: " << error->message;
    return {};
  }
  return std::get<CliOptions>(result);
}

TEST(CommandLine, ConditionsInOrderWithTheirJoiner) {
  const CliOptions options =
      Parsed({"--contain=error", "--or", "--not-equal", "x y", "-c", "in", "out"});
  EXPECT_EQ(options.conditions.rows[0].conditionOperator, ConditionOperator::Contain);
  EXPECT_EQ(options.conditions.rows[0].operand, "error");
  EXPECT_EQ(options.conditions.rows[1].conditionOperator, ConditionOperator::DoNotEqual);
  EXPECT_EQ(options.conditions.rows[1].operand, "x y");
  EXPECT_EQ(options.conditions.joiner, Joiner::JoinOr);
  EXPECT_TRUE(options.conditions.caseSensitive);
  // With no -o, the two operands are one INPUT and then the OUTPUT.
  EXPECT_EQ(options.inputs, std::vector<std::string>{"in"});
  EXPECT_EQ(options.output, "out");
}

TEST(CommandLine, PatternsAreConditionsOfEitherRow) {
  const CliOptions options =
      Parsed({"--contain=x", "--and", "--not-match", "cache=(hit|miss)", "in", "out"});
  EXPECT_EQ(options.conditions.rows[1].conditionOperator, ConditionOperator::DoNotMatch);
  EXPECT_EQ(options.conditions.rows[1].operand, "cache=(hit|miss)");
  const CliOptions first = Parsed({"--match=^a.c$", "--or", "--equal=b", "in", "out"});
  EXPECT_EQ(first.conditions.rows[0].conditionOperator, ConditionOperator::Match);
  EXPECT_EQ(first.conditions.rows[0].operand, "^a.c$");
}

// What RE2 refuses (a back-reference: no automaton matches one), and what it cannot compile
// within its limits, is refused before anything else, in its words.
TEST(CommandLine, APatternTheEngineRefusesIsAUsageError) {
  const std::pair<std::string, std::string> cases[] = {
      {"(", "missing ): ("},
      {"a{2,1}", "invalid repetition size: {2,1}"},
      {"[z-a]", "invalid character class range: z-a"},
      {"*a", "no argument for repetition operator: *"},
      {"(a)\\1", "invalid escape sequence: \\1"},
      {"x{1001}", "invalid repetition size: {1001}"},
      {"\\pL{1000}x\\pL{1000}", "pattern too large - compile failed"},
  };
  for (const auto& [pattern, reason] : cases) {
    for (const char* option : {"--match=", "--not-match="}) {
      // The first condition is valid and the pattern is the second, so the refusal comes from the
      // pattern alone. Each pattern is tried with both --match= and --not-match=.
      auto result = ParseCommandLine({"--contain=a", "--and", option + pattern, "-c", "in", "out"});
      ASSERT_TRUE(std::holds_alternative<UsageError>(result)) << pattern;
      EXPECT_EQ(std::get<UsageError>(result).message,
                "the pattern '" + pattern + "' cannot be used: " + reason);
    }
  }
}

TEST(CommandLine, TextsAreKeptExactly) {
  // Only the first "=" splits an option from its value, so " a=b " keeps its spaces and inner "=".
  // "--not-equal=" gives an empty operand, and "-" is kept as a name, not taken for an option.
  const CliOptions options = Parsed({"--equal= a=b ", "--and", "--not-equal=", "-", "-"});
  EXPECT_EQ(options.conditions.rows[0].operand, " a=b ");
  EXPECT_EQ(options.conditions.rows[1].operand, "");
  EXPECT_EQ(options.inputs, std::vector<std::string>{"-"});
  EXPECT_EQ(options.output, "-");
}

// An empty TEXT is a condition like any other (equal "" keeps the empty lines), also as the
// second one and as the next word; one that would keep every line or none is refused.
TEST(CommandLine, AnEmptyTextTakesPart) {
  // Each case pairs the words with whether the second row takes part; only the third joins a
  // second condition.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--equal=", "in", "out"}, false},
      {{"--not-equal", "", "in", "out"}, false},
      {{"--contain=ab", "--or", "--equal=", "in", "out"}, true},
  };
  for (const auto& [arguments, second] : cases) {
    const CliOptions options = Parsed(arguments);
    EXPECT_EQ(options.conditions.rows[0].operand, arguments[0] == "--contain=ab" ? "ab" : "");
    // An empty TEXT in the second row still counts, so --or with --equal= gives true.
    EXPECT_EQ(filter::SecondRowTakesPart(options.conditions), second) << arguments[0];
  }
}

TEST(CommandLine, FlagsAndLineEnds) {
  const CliOptions options =
      Parsed({"-fq", "--no-progress", "--line-ends=lf", "--contain=a", "--", "-x", "out"});
  EXPECT_TRUE(options.force);
  EXPECT_TRUE(options.quiet);
  EXPECT_FALSE(options.progress);
  EXPECT_EQ(options.reading.lineEnds, filter::LineEnds::Lf);
  EXPECT_EQ(options.inputs, std::vector<std::string>{"-x"});
  const CliOptions defaults = Parsed({"--contain=a", "in", "out"});
  EXPECT_FALSE(defaults.force);
  EXPECT_FALSE(defaults.conditions.caseSensitive);
  EXPECT_EQ(defaults.reading.lineEnds, filter::LineEnds::Auto);
  EXPECT_EQ(defaults.reading.maxLineLength, filter::kDefaultMaxLineLength);
  // When --line-ends is given twice, the later value wins: cr over auto.
  EXPECT_EQ(
      Parsed({"--line-ends=auto", "--line-ends=cr", "--contain=a", "in", "out"}).reading.lineEnds,
      filter::LineEnds::Cr);
  // 64K is 64 × 1024 = 65536 bytes.
  EXPECT_EQ(Parsed({"--max-line=64K", "--contain=a", "in", "out"}).reading.maxLineLength, 65536u);
  EXPECT_EQ(defaults.reading.threads, 0u);  // one for each core
  // The same request spelled four ways: attached, as the next word, bundled after -c, and long.
  const std::vector<std::string> oneThread[] = {{"-j1"}, {"-j", "1"}, {"-cj1"}, {"--threads=1"}};
  // Copied by value because the words are extended in place.
  for (std::vector<std::string> arguments : oneThread) {
    arguments.insert(arguments.end(), {"--contain=a", "in", "out"});
    EXPECT_EQ(Parsed(arguments).reading.threads, 1u) << arguments[0];
  }
  EXPECT_TRUE(defaults.progress);
}

// With -o every operand is an INPUT, one or more, standard input among them; wherever -o stands.
TEST(CommandLine, WithAnOutputEveryOperandIsAnInput) {
  using Inputs = std::vector<std::string>;
  const std::pair<std::vector<std::string>, Inputs> cases[] = {
      {{"-o", "out", "a"}, {"a"}},
      {{"a", "-o", "out", "b", "c"}, {"a", "b", "c"}},
      {{"--output=out", "a", "-", "b"}, {"a", "-", "b"}},
      {{"--output", "out", "--", "-o", "b"}, {"-o", "b"}},
      {{"-fqoout", "a", "b"}, {"a", "b"}},
      {{"-o", "out", "--and", "--contain", "-o", "a"}, {"a"}},
  };
  for (auto [arguments, inputs] : cases) {
    // Every case gets a condition first, so arguments[1] is the case's own first word in the
    // messages.
    arguments.insert(arguments.begin(), "--contain=x");
    const CliOptions options = Parsed(arguments);
    EXPECT_EQ(options.inputs, inputs) << arguments[1];
    EXPECT_EQ(options.output, "out") << arguments[1];
  }
  // "-o -" names standard output, as "-" does as an operand.
  EXPECT_EQ(Parsed({"--contain=x", "-o", "-", "a"}).output, "-");
}

TEST(CommandLine, UsageErrors) {
  // Each message is compared whole. For an unknown long option, the hints list the known long
  // options that begin with the name given, joined with commas and "or": "--cont" suggests
  // --contain, "--n" suggests four. A value after "=" never changes this. "--=x" is reported as
  // "--" with no hint.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"in", "out"}, "You must set at least one condition."},
      {{"--contain=", "in", "out"}, "--contain with an empty TEXT would keep every line"},
      {{"--match=", "in", "out"}, "--match with an empty PATTERN would keep every line"},
      {{"--contain=a", "--and", "--not-match", "", "in", "out"},
       "--not-match with an empty PATTERN would keep no line"},
      {{"--equal=a", "--or", "--not-contain", "", "in", "out"},
       "--not-contain with an empty TEXT would keep no line"},
      {{"--contain=a", "--contain=b", "in", "out"}, "a second condition needs --and or --or"},
      {{"--contain=a", "--and", "in", "out"}, "--and and --or need a second condition"},
      {{"--contain=a", "--and", "--or", "--equal=b", "in", "out"}, "give --and or --or once"},
      {{"--contain=a", "--or", "--equal=b", "--equal=c", "in", "out"},
       "at most two conditions can be given"},
      {{"--contain=a", "in"}, "name an INPUT and an OUTPUT file"},
      {{"--contain=a", "in", "out", "more"}, "extra operand 'more'"},
      {{"--contain"}, "option '--contain' needs a TEXT"},
      {{"--not-match"}, "option '--not-match' needs a PATTERN"},
      {{"--contain=a", "--line-ends=crlf", "in", "out"}, "--line-ends takes auto, cr or lf"},
      {{"--contain=a", "--max-line=0", "in", "out"},
       "--max-line takes a size such as 4096, 64K, 100M or 2G"},
      {{"--contain=a", "--max-line", "in", "out"},
       "--max-line takes a size such as 4096, 64K, 100M or 2G"},
      {{"--contain=a", "-j0", "in", "out"}, "--threads takes a number from 1 to 999"},
      {{"--contain=a", "--threads=many", "in", "out"}, "--threads takes a number from 1 to 999"},
      {{"--contain=a", "-j"}, "option '-j' needs a number"},
      {{"--contain=a", "--force=yes", "in", "out"}, "option '--force' takes no value"},
      {{"--contain=a", "--frobnicate", "in", "out"}, "unknown option '--frobnicate'"},
      // An unknown option is unknown, with or without a value; never taken for one it begins.
      {{"--contain=a", "--bogus=1", "in", "out"}, "unknown option '--bogus'"},
      {{"--cont=ab", "in", "out"}, "unknown option '--cont' (did you mean --contain?)"},
      {{"--contain=a", "--not=b", "in", "out"},
       "unknown option '--not' (did you mean --not-contain, --not-equal or --not-match?)"},
      {{"--contain=a", "--n", "in", "out"},
       "unknown option '--n' (did you mean --not-contain, --not-equal, --not-match or "
       "--no-progress?)"},
      {{"--contain=a", "--=x", "in", "out"}, "unknown option '--'"},
      {{"--contain=a", "--out=x", "in"}, "unknown option '--out' (did you mean --output?)"},
      {{"--contain=a", "-z", "in", "out"}, "unknown option '-z'"},
      {{"--contain=a", "-o", "out"}, "name at least one INPUT file"},
      {{"--contain=a", "-o"}, "option '-o' needs an OUTPUT"},
      {{"--contain=a", "--output"}, "option '--output' needs an OUTPUT"},
      {{"--contain=a", "--output=", "in"}, "-o (--output) needs the name of an OUTPUT file"},
      {{"--contain=a", "-o", "x", "--output=y", "in"}, "give -o (--output) once"},
      {{"--contain=a", "-o", "out", "a", "-", "b", "-"},
       "standard input (-) can be one INPUT only once"},
      {{"--contain=a", "--part=1/2", "-o", "out", "a", "b"},
       "--part reads a part of one INPUT, not of several"},
  };
  // ASSERT stops the loop at the first case that parses.
  for (const auto& [arguments, message] : cases) {
    auto result = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(result)) << message;
    EXPECT_EQ(std::get<UsageError>(result).message, message);
  }
}

TEST(CommandLine, TheHelpsExamplesAreValid) {
  std::istringstream help(kUsageText);
  int examples = 0;
  for (std::string line; std::getline(help, line);) {
    // In kUsageText only lines starting with this prefix count as examples; the rest of the line
    // is taken as the arguments.
    const std::string prefix = "  $ sievix-cli ";
    if (!line.starts_with(prefix))
      continue;
    std::istringstream words(line.substr(prefix.size()));
    std::vector<std::string> arguments;
    // Reading stops at "<" or ">", so a shell redirection and the name after it are not arguments.
    // Splitting on whitespace would also split a quoted word that holds a space.
    for (std::string word; words >> word && word != "<" && word != ">";) {
      // Quoted as for the shell, which takes the quotes off.
      std::erase(word, '\'');
      arguments.push_back(word);
    }
    const auto result = ParseCommandLine(arguments);
    EXPECT_TRUE(std::holds_alternative<CliOptions>(result)) << line;
    ++examples;
  }
  // If the prefix stopped matching, the loop would check nothing and pass; the count of 6 catches
  // that.
  EXPECT_EQ(examples, 6);
}

TEST(CommandLine, SizesForTheLineLimit) {
  // Accepted suffixes are K, M and G in either case, with an optional "iB" in any case. "kB",
  // zero, an empty string, a bare suffix, T, a fraction and a sign are refused.
  // 18446744073709551616 is 2^64, one past the largest 64-bit value. 17179869184G is 2^34 × 2^30 =
  // 2^64, so the multiplication overflows and is refused.
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {"1", 1},
      {"4096", 4096},
      {"64K", 64 << 10},
      {"64k", 64 << 10},
      {"100M", 100 << 20},
      {"2G", std::size_t{2} << 30},
      {"3GiB", std::size_t{3} << 30},
      {"100m", 100 << 20},
      {"2g", std::size_t{2} << 30},
      {"3gib", std::size_t{3} << 30},
      {"5Mib", 5 << 20},
      {"64kB", std::nullopt},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"12T", std::nullopt},
      {"1.5G", std::nullopt},
      {"-1", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"17179869184G", std::nullopt},
  };
  for (const auto& [text, size] : cases)
    EXPECT_EQ(ParseSize(text), size) << text;
}

TEST(CommandLine, PartsAndSummaries) {
  const CliOptions defaults = Parsed({"--contain=a", "in", "out"});
  EXPECT_FALSE(defaults.part);
  EXPECT_EQ(defaults.summary, SummaryFormat::Text);
  const CliOptions options = Parsed({"--part=3/16", "--summary=json", "--contain=a", "in", "out"});
  ASSERT_TRUE(options.part);
  EXPECT_EQ(options.part->index, 3u);
  EXPECT_EQ(options.part->count, 16u);
  EXPECT_EQ(options.summary, SummaryFormat::Json);
  // K and N at the largest value the message allows; the index equals filter::kMostParts.
  const CliOptions most = Parsed({"--part=999999999/999999999", "--contain=a", "in", "out"});
  EXPECT_EQ(most.part->index, filter::kMostParts);

  const char* const partTakes =
      "--part takes K/N, the K-th of N parts, with 1 <= K <= N <= 999999999";
  // Refusals of --part and --summary: zero, K above N, a missing half, a third number, a sign, N
  // past 999999999, and no value at all.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--part=0/3"}, partTakes},
      {{"--part=4/3"}, partTakes},
      {{"--part=3"}, partTakes},
      {{"--part=/3"}, partTakes},
      {{"--part=1/"}, partTakes},
      {{"--part=1/3/5"}, partTakes},
      {{"--part=+1/3"}, partTakes},
      {{"--part=1/1000000000"}, partTakes},
      {{"--part"}, partTakes},
      {{"--part=1/2", "--contain=a", "-", "out"},
       "--part needs an INPUT file: standard input cannot be read in parts"},
      {{"--summary=xml"}, "--summary takes text or json"},
      {{"--summary"}, "--summary takes text or json"},
  };
  for (auto [arguments, message] : refused) {
    // A one-word case gets a condition and two operands, so the only fault is the option under
    // test.
    if (arguments.size() == 1)
      arguments.insert(arguments.end(), {"--contain=a", "in", "out"});
    const auto result = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(result)) << arguments[0];
    EXPECT_EQ(std::get<UsageError>(result).message, message) << arguments[0];
  }
}

// A usage error is told in the summary's format, wherever --summary stands, but a condition's
// TEXT that reads "--summary=json" asks for nothing.
TEST(CommandLine, AUsageErrorKnowsTheSummaryAskedFor) {
  // The third case shows the last --summary wins. The fifth shows that after "--" the word is an
  // operand, not an option. Every case is still refused, for a missing operand or an unknown
  // option.
  const std::pair<std::vector<std::string>, SummaryFormat> cases[] = {
      {{"--frobnicate", "--summary=json", "in", "out"}, SummaryFormat::Json},
      {{"--summary=json", "in", "out"}, SummaryFormat::Json},
      {{"--summary=json", "--summary=text", "in"}, SummaryFormat::Text},
      {{"--contain", "--summary=json", "in"}, SummaryFormat::Text},
      {{"--contain=a", "in", "--", "--summary=json", "x"}, SummaryFormat::Text},
  };
  for (const auto& [arguments, summary] : cases) {
    const auto result = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(result)) << arguments[1];
    EXPECT_EQ(std::get<UsageError>(result).summary, summary) << arguments[1];
  }
}

// --help and -V parse with no condition and no operands, which would otherwise be refused as the
// first UsageErrors case shows.
TEST(CommandLine, HelpAndVersionNeedNothingElse) {
  EXPECT_TRUE(Parsed({"--help"}).help);
  EXPECT_TRUE(Parsed({"-V"}).version);
}

}  // namespace
}  // namespace sievix::cli
