#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sievix::cli {
namespace {

using filter::ConditionOperator;
using filter::Joiner;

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
  EXPECT_EQ(options.input, "in");
  EXPECT_EQ(options.output, "out");
}

TEST(CommandLine, TextsAreKeptExactly) {
  const CliOptions options = Parsed({"--equal= a=b ", "--and", "--not-contain=", "-", "-"});
  EXPECT_EQ(options.conditions.rows[0].operand, " a=b ");
  EXPECT_EQ(options.conditions.rows[1].operand, "");  // accepted, and ignored by the line test
  EXPECT_EQ(options.input, "-");
  EXPECT_EQ(options.output, "-");
}

TEST(CommandLine, FlagsAndLineEnds) {
  const CliOptions options =
      Parsed({"-fq", "--no-progress", "--line-ends=lf", "--contain=a", "--", "-x", "out"});
  EXPECT_TRUE(options.force);
  EXPECT_TRUE(options.quiet);
  EXPECT_FALSE(options.progress);
  EXPECT_EQ(options.lineEnds, filter::LineEnds::Lf);
  EXPECT_EQ(options.input, "-x");
  const CliOptions defaults = Parsed({"--contain=a", "in", "out"});
  EXPECT_FALSE(defaults.force);
  EXPECT_FALSE(defaults.conditions.caseSensitive);
  EXPECT_EQ(defaults.lineEnds, filter::LineEnds::Cr);
  EXPECT_TRUE(defaults.progress);
}

TEST(CommandLine, UsageErrors) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"in", "out"}, "You must set at least one condition."},
      {{"--contain=", "in", "out"}, "You must set at least one condition."},
      {{"--contain=a", "--contain=b", "in", "out"}, "a second condition needs --and or --or"},
      {{"--contain=a", "--and", "in", "out"}, "--and and --or need a second condition"},
      {{"--contain=a", "--and", "--or", "--equal=b", "in", "out"}, "give --and or --or once"},
      {{"--contain=a", "--or", "--equal=b", "--equal=c", "in", "out"},
       "at most two conditions can be given"},
      {{"--contain=a", "in"}, "name an INPUT and an OUTPUT file"},
      {{"--contain=a", "in", "out", "more"}, "extra operand 'more'"},
      {{"--contain"}, "option '--contain' needs a TEXT"},
      {{"--contain=a", "--line-ends=crlf", "in", "out"}, "--line-ends takes cr or lf"},
      {{"--contain=a", "--force=yes", "in", "out"}, "option '--force' takes no value"},
      {{"--contain=a", "--frobnicate", "in", "out"}, "unknown option '--frobnicate'"},
      {{"--contain=a", "-z", "in", "out"}, "unknown option '-z'"},
  };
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
    const std::string prefix = "  sievix-cli ";
    if (!line.starts_with(prefix))
      continue;
    std::istringstream words(line.substr(prefix.size()));
    std::vector<std::string> arguments;
    for (std::string word; words >> word && word != "<" && word != ">";)
      arguments.push_back(word);
    const auto result = ParseCommandLine(arguments);
    EXPECT_TRUE(std::holds_alternative<CliOptions>(result)) << line;
    ++examples;
  }
  EXPECT_EQ(examples, 3);
}

TEST(CommandLine, HelpAndVersionNeedNothingElse) {
  EXPECT_TRUE(Parsed({"--help"}).help);
  EXPECT_TRUE(Parsed({"-V"}).version);
}

}  // namespace
}  // namespace sievix::cli
