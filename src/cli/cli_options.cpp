/*
 * Turns sievix-cli's arguments into CliOptions or a UsageError. Parser walks the words once.
 * Operands are collected, and "--" ends the options. A long option is looked up by its exact name
 * in kLongOptions and passed, through a member pointer, to its Take step. Short options are
 * handled letter by letter. Only after the walk does Parse check the counts of conditions and
 * operands, the joiner and the patterns. ParseSize reads the K, M and G sizes. When parsing fails,
 * ParseCommandLine still looks for the --summary format, so that the error can be reported in that
 * format.
 */
#include "cli/cli_options.h"

#include "input/encoding_label.h"
#include "platform/posix/ascii_text.h"
#include "search/operands.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

namespace sievix::cli {

using filter::ConditionOperator;
using filter::Joiner;

// The text of --help. Each long option in kLongOptions and each letter ShortOptions accepts is
// described here, so a new option needs a line in both places.
const char* const kUsageText =
    "Usage: sievix-cli [OPTION]... INPUT OUTPUT\n"
    "  or:  sievix-cli [OPTION]... -o OUTPUT INPUT...\n"
    "Keep the lines of INPUT that meet one or two conditions and write them to OUTPUT.\n"
    "With -o, every other operand is an INPUT: their kept lines go to OUTPUT one\n"
    "input after another, each input read by its own rules, every line written in\n"
    "the first input's encoding. With - as INPUT (once), read standard input; with\n"
    "- as OUTPUT, write standard output.\n"
    "\n"
    "Conditions (the first given is the first condition, a second one needs --and or --or):\n"
    "      --contain=TEXT       keep lines that contain TEXT\n"
    "      --not-contain=TEXT   keep lines that do not contain TEXT\n"
    "      --equal=TEXT         keep lines that are exactly TEXT (--equal= keeps the\n"
    "                           empty lines)\n"
    "      --not-equal=TEXT     keep lines that are not exactly TEXT (--not-equal=\n"
    "                           removes the empty lines)\n"
    "      --match=PATTERN      keep lines in which PATTERN matches somewhere\n"
    "      --not-match=PATTERN  keep lines in which PATTERN matches nowhere\n"
    "      --and                keep lines that meet both conditions\n"
    "      --or                 keep lines that meet either condition\n"
    "  -c, --case-sensitive     tell upper from lower case (by default case is ignored)\n"
    "A PATTERN is RE2's syntax (man sievix-cli), matched in each line on its own.\n"
    "\n"
    "Input and output:\n"
    "  -o, --output=OUTPUT      write to OUTPUT, and take every operand as an INPUT\n"
    "  -f, --force              replace OUTPUT if it exists\n"
    "      --decompress=auto    the default: an INPUT compressed by gzip, xz, zstd,\n"
    "                           bzip2 or lz4 (told by its first bytes, not its name) is\n"
    "                           read as the text it holds; an archive of files (zip, 7z,\n"
    "                           RAR, tar) is refused\n"
    "      --decompress=never   read the bytes of INPUT as they are\n"
    "      --decompress-memory=SIZE  let a decompressor take up to SIZE bytes (K, M, G;\n"
    "                           256M by default): a zstd file written with a larger\n"
    "                           window (up to 2G) or an xz file with a larger\n"
    "                           dictionary is refused, with the memory it needs\n"
    "      --encoding=auto      the default: a byte-order mark makes INPUT UTF-8 or\n"
    "                           UTF-16 (little or big endian), else it is read in the\n"
    "                           locale's encoding; OUTPUT is written in the same\n"
    "                           encoding, with the same mark\n"
    "      --encoding=LABEL     read INPUT in this encoding and write OUTPUT in it:\n"
    "                           utf-8, utf-16le, utf-16be, or a single-byte encoding\n"
    "                           such as windows-1252 or iso-8859-15; the conditions are\n"
    "                           converted to it\n"
    "      --encoding=none      the bytes as they are, a byte-order mark included\n"
    "      --line-ends=auto     the input's first line end decides (the default): a lone LF\n"
    "                           makes it Unix text (lf below), a CR or CR LF Windows text (cr)\n"
    "      --line-ends=cr       a line ends at CR or CR LF, a lone LF is part of the line,\n"
    "                           kept lines are written with CR LF\n"
    "      --line-ends=lf       Unix text: a line ends at LF or CR LF, a lone CR is part of\n"
    "                           the line, kept lines are written with LF\n"
    "      --max-line=SIZE      stop with an error at a line longer than SIZE bytes (K, M, G\n"
    "                           for KiB, MiB, GiB; the default is 1G); a line is held\n"
    "                           whole, so SIZE also bounds the memory a run takes\n"
    "  -j, --threads=N          filter a large file on up to N threads, one for each core at\n"
    "                           most (by default, several only for conditions that must be\n"
    "                           compared line by line); the output is the same on any number\n"
    "      --part=K/N           filter only the lines that begin in the K-th of N equal byte\n"
    "                           ranges of INPUT, an ordinary file that is not compressed: the\n"
    "                           outputs of parts 1 to N, one after another, are the output\n"
    "                           of the whole run, and their counts add up to its counts\n"
    "\n"
    "Output:\n"
    "      --summary=text       the default: a run ends with \"Lines Kept: N\" and\n"
    "                           \"Lines Removed: M\" on standard error\n"
    "      --summary=json       a run ends with one JSON object on standard error instead,\n"
    "                           also when it fails (see JSON SUMMARY in man sievix-cli)\n"
    "  -q, --quiet              no summary and no progress on standard error\n"
    "      --no-progress        no progress display on standard error\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when the run succeeded (also when no line was kept), 2 on any error.\n"
    "\n"
    "Examples:\n"
    "  $ sievix-cli --contain=error server.log errors.log\n"
    "  $ sievix-cli --contain=error --and --not-contain=timeout -c in.txt out.txt\n"
    "  $ sievix-cli --not-contain=DEBUG - - < app.log > quiet.log\n"
    "  $ sievix-cli -c --match='status=5[0-9]{2}' access.log errors.log\n"
    "  $ sievix-cli --contain=timeout -o timeouts.log app.log*\n"
    "  $ sievix-cli --part=3/16 --summary=json --contain=error big.log errors.3.log\n";

namespace {

// Pairs a condition option's name with the operator it sets. Both TakeCondition and
// ParseCommandLine read the table below.
struct ConditionOption {
  std::string_view name;
  ConditionOperator conditionOperator;
};

// The six condition options. ParseCommandLine uses the same names to skip the TEXT word that
// follows a name given without '='.
constexpr ConditionOption kConditionOptions[] = {
    {"--contain", ConditionOperator::Contain}, {"--not-contain", ConditionOperator::DoNotContain},
    {"--equal", ConditionOperator::Equal},     {"--not-equal", ConditionOperator::DoNotEqual},
    {"--match", ConditionOperator::Match},     {"--not-match", ConditionOperator::DoNotMatch},
};

// Holds a reference to the argument words, so the vector must outlive the parser. index_ is shared
// between the Parse loop and the steps, so a step that takes the next word makes the loop skip it.
class Parser {
 public:
  // Without this, an empty operand would leave its row out. With it, --equal= keeps the empty
  // lines, as the help text says.
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {
    // A condition given on the command line takes part, whatever its TEXT.
    options_.conditions.emptyOperandsTakePart = true;
  }

  std::variant<CliOptions, UsageError> Parse() {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (index_ = 0; index_ < arguments_.size(); ++index_) {
      const std::string& argument = arguments_[index_];
      // A lone "-" names standard input or output, and an empty word is also an operand. After
      // "--", every word is an operand, even one that begins with '-'.
      if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
        files.push_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument.starts_with("--")) {
        if (!LongOption(argument))
          return UsageError{error_};
      } else if (!ShortOptions(argument)) {
        return UsageError{error_};
      }
    }
    // Returned before any check, so that "sievix-cli -h" with no condition or file succeeds. An
    // option error earlier in the loop has already returned.
    if (options_.help || options_.version)
      return options_;
    if (conditions_ == 0)
      return UsageError{"You must set at least one condition."};
    if (conditions_ == 2 && options_.conditions.joiner == Joiner::NotChosen)
      return UsageError{"a second condition needs --and or --or"};
    if (conditions_ == 1 && options_.conditions.joiner != Joiner::NotChosen)
      return UsageError{"--and and --or need a second condition"};
    // Patterns are checked only after the loop, because -c may come after --match and changes how
    // the pattern is compiled.
    for (const filter::ConditionRow& row : options_.conditions.rows) {
      if (!filter::IsPattern(row.conditionOperator))
        continue;
      if (const std::optional<std::string> problem = filter::PatternOperandProblem(
              row.operand, filter::OperandEncoding::Locale, options_.conditions.caseSensitive))
        return UsageError{"the pattern '" + row.operand + "' cannot be used: " + *problem};
    }
    // With -o, every operand is an input. Without it, exactly two are needed. Three files give
    // "extra operand" naming the third one.
    if (outputGiven_) {
      if (files.empty())
        return UsageError{"name at least one INPUT file"};
      options_.inputs = std::move(files);
    } else {
      if (files.size() != 2)
        return UsageError{files.size() < 2 ? "name an INPUT and an OUTPUT file"
                                           : "extra operand '" + files[2] + "'"};
      options_.inputs = {files[0]};
      options_.output = files[1];
    }
    // Standard input can be read only once. A "-" as OUTPUT is not counted here, since output is
    // kept apart from inputs.
    if (std::count(options_.inputs.begin(), options_.inputs.end(), "-") > 1)
      return UsageError{"standard input (-) can be one INPUT only once"};
    if (options_.part && options_.inputs.size() > 1)
      return UsageError{"--part reads a part of one INPUT, not of several"};
    if (options_.part && options_.inputs.front() == "-")
      return UsageError{"--part needs an INPUT file: standard input cannot be read in parts"};
    return options_;
  }

 private:
  // Keeps the message for Parse to return and yields false, so that a step can end with return
  // Fail(...).
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Defined after kLongOptions. That table takes the addresses of Parser's steps, so it can only
  // follow the class, which is also why those steps are public.
  bool LongOption(const std::string& argument);

 public:
  // The steps of the long options, each taking its option's value (kLongOptions names them).
  bool TakeCondition(std::string_view name, const std::optional<std::string>& value) {
    for (const ConditionOption& option : kConditionOptions) {
      if (name == option.name)
        return AddCondition(option.conditionOperator, *value);
    }
    return false;
  }

  // A second joiner is refused even when it is the same one, as in --and --and.
  bool TakeJoiner(std::string_view name, const std::optional<std::string>& /*value*/) {
    if (options_.conditions.joiner != Joiner::NotChosen)
      return Fail("give --and or --or once");
    options_.conditions.joiner = name == "--and" ? Joiner::JoinAnd : Joiner::JoinOr;
    return true;
  }

  // The table routes only the listed names here, so the last branch of the chain is reached by
  // --version alone. Each flag is only ever set, so repeating one does nothing.
  bool TakeFlag(std::string_view name, const std::optional<std::string>& /*value*/) {
    if (name == "--no-progress")
      options_.progress = false;
    else
      Set(name == "--case-sensitive" ? options_.conditions.caseSensitive
          : name == "--force"        ? options_.force
          : name == "--quiet"        ? options_.quiet
          : name == "--help"         ? options_.help
                                     : options_.version);
    return true;
  }

  bool TakeLineEnds(std::string_view name, const std::optional<std::string>& value) {
    return Choose(name, value,
                  {{"auto", filter::LineEnds::Auto},
                   {"cr", filter::LineEnds::Cr},
                   {"lf", filter::LineEnds::Lf}},
                  options_.reading.lineEnds);
  }

  bool TakeSummary(std::string_view name, const std::optional<std::string>& value) {
    return Choose(name, value, {{"text", SummaryFormat::Text}, {"json", SummaryFormat::Json}},
                  options_.summary);
  }

  bool TakeDecompress(std::string_view name, const std::optional<std::string>& value) {
    return Choose(name, value,
                  {{"auto", filter::Decompression::Auto}, {"never", filter::Decompression::Never}},
                  options_.decoding.decompression);
  }

  // EncodingFromLabel yields nullopt for a label it does not know. A missing value (--encoding
  // with no '=') fails the same way.
  bool TakeEncoding(std::string_view /*name*/, const std::optional<std::string>& value) {
    const std::optional<filter::InputDecoding> encoding =
        value ? filter::EncodingFromLabel(*value) : std::nullopt;
    if (!encoding)
      return Fail("--encoding takes auto, none, utf-8, utf-16le, utf-16be or a single-byte " +
                  std::string("encoding that keeps ASCII, such as windows-1252"));
    options_.decoding.encoding = encoding->encoding;
    options_.decoding.givenCoding = encoding->givenCoding;
    options_.decoding.givenName = encoding->givenName;
    return true;
  }

  // ParseSize refuses zero, so no decompressor limit of zero bytes can be set.
  bool TakeDecompressMemory(std::string_view /*name*/, const std::optional<std::string>& value) {
    const std::optional<std::size_t> size = value ? ParseSize(*value) : std::nullopt;
    if (!size)
      return Fail("--decompress-memory takes a size such as 512M or 2G");
    options_.decoding.decompressionMemory = *size;
    return true;
  }

  bool TakeMaxLine(std::string_view /*name*/, const std::optional<std::string>& value) {
    const std::optional<std::size_t> size = value ? ParseSize(*value) : std::nullopt;
    if (!size)
      return Fail("--max-line takes a size such as 4096, 64K, 100M or 2G");
    options_.reading.maxLineLength = *size;
    return true;
  }

  bool TakeThreads(std::string_view /*name*/, const std::optional<std::string>& value) {
    return Threads(value);
  }

  bool TakePart(std::string_view /*name*/, const std::optional<std::string>& value) {
    return Part(value);
  }

  // --output=OUTPUT, or --output and OUTPUT as the next word.
  bool TakeOutput(std::string_view /*name*/, const std::optional<std::string>& value) {
    if (value)
      return Output(*value);
    if (index_ + 1 >= arguments_.size())
      return Fail("option '--output' needs an OUTPUT");
    return Output(arguments_[++index_]);
  }

 private:
  // Letters can be bundled. For -o and -j, the rest of the word is the value, so "-ofile" writes
  // to "file" and "-oc" to a file named "c". Otherwise the value is the next word.
  bool ShortOptions(const std::string& argument) {
    const std::string_view letters = std::string_view(argument).substr(1);
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const char letter = letters[i];
      switch (letter) {
        case 'c':
          Set(options_.conditions.caseSensitive);
          break;
        case 'f':
          Set(options_.force);
          break;
        case 'q':
          Set(options_.quiet);
          break;
        case 'h':
          Set(options_.help);
          break;
        case 'V':
          Set(options_.version);
          break;
        case 'o':
          // The name follows, in this word or as the next one.
          if (i + 1 < letters.size())
            return Output(std::string(letters.substr(i + 1)));
          if (index_ + 1 >= arguments_.size())
            return Fail("option '-o' needs an OUTPUT");
          return Output(arguments_[++index_]);
        case 'j':
          // The number follows, in this word or as the next one.
          if (i + 1 < letters.size())
            return Threads(std::string(letters.substr(i + 1)));
          if (index_ + 1 >= arguments_.size())
            return Fail("option '-j' needs a number");
          return Threads(arguments_[++index_]);
        default:
          return Fail(std::string("unknown option '-") + letter + "'");
      }
    }
    return true;
  }

  // Sets target to the choice the value names, or fails naming the choices ("a, b or c").
  template <typename T>
  bool Choose(std::string_view name, const std::optional<std::string>& value,
              std::initializer_list<std::pair<std::string_view, T>> choices, T& target) {
    // The list of names is built while the choices are scanned, so it is only complete when
    // nothing matched. For auto, cr and lf the message reads "--line-ends takes auto, cr or lf". A
    // missing value compares unequal to every word and fails the same way.
    std::string names;
    for (std::size_t i = 0; const auto& [word, choice] : choices) {
      if (value == word) {
        target = choice;
        return true;
      }
      if (i > 0)
        names += i + 1 == choices.size() ? " or " : ", ";
      names += word;
      ++i;
    }
    return Fail(std::string(name) + " takes " + names);
  }

  // Shared by -o, --output=NAME and --output NAME, so any two of them together are refused.
  bool Output(const std::string& name) {
    if (outputGiven_)
      return Fail("give -o (--output) once");
    if (name.empty())
      return Fail("-o (--output) needs the name of an OUTPUT file");
    outputGiven_ = true;
    options_.output = name;
    return true;
  }

  bool Threads(const std::optional<std::string>& value) {
    unsigned threads = 0;
    // At most three digits keeps stoul far from overflow and the range at 1 to 999. "0", "000" and
    // "+4" are refused.
    const bool valid = value && !value->empty() && value->size() <= 3 &&
                       value->find_first_not_of("0123456789") == std::string::npos &&
                       (threads = static_cast<unsigned>(std::stoul(*value))) > 0;
    if (!valid)
      return Fail("--threads takes a number from 1 to 999");
    options_.reading.threads = threads;
    return true;
  }

  // K/N, both numbers of up to nine digits, 1 <= K <= N.
  bool Part(const std::optional<std::string>& value) {
    // Nine digits at most keeps stoull within range and N no larger than 999999999.
    const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
      if (digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
      return std::stoull(std::string(digits));
    };
    // Split at the first slash, so "3/16" gives part 3 of 16. "1/2/3" leaves "2/3" as the count,
    // which is not all digits and fails.
    const std::size_t slash = value ? value->find('/') : std::string::npos;
    std::optional<std::uint64_t> index;
    std::optional<std::uint64_t> count;
    if (slash != std::string::npos) {
      index = number(std::string_view(*value).substr(0, slash));
      count = number(std::string_view(*value).substr(slash + 1));
    }
    // Part 0 and parts past N are refused, and so is "0/0".
    if (!index || !count || *index == 0 || *index > *count)
      return Fail("--part takes K/N, the K-th of N parts, with 1 <= K <= N <= 999999999");
    options_.part = filter::PartChoice{*index, *count};
    return true;
  }

  // A condition with an empty TEXT takes part: equal "" keeps the empty lines. An empty TEXT is
  // in every line, and an empty PATTERN matches in every line, so that contain "" and match ""
  // would keep them all, and do not contain "" and do not match "" none.
  bool AddCondition(ConditionOperator conditionOperator, const std::string& text) {
    // Equal and DoNotEqual accept an empty TEXT. The other four would keep every line or none, so
    // they are refused.
    if (text.empty()) {
      switch (conditionOperator) {
        case ConditionOperator::Contain:
          return Fail("--contain with an empty TEXT would keep every line");
        case ConditionOperator::DoNotContain:
          return Fail("--not-contain with an empty TEXT would keep no line");
        case ConditionOperator::Match:
          return Fail("--match with an empty PATTERN would keep every line");
        case ConditionOperator::DoNotMatch:
          return Fail("--not-match with an empty PATTERN would keep no line");
        default:
          break;
      }
    }
    // Checked after the empty-text test, so an empty --contain given as a third condition reports
    // the empty TEXT.
    if (conditions_ == 2)
      return Fail("at most two conditions can be given");
    // The first condition fills rows[0] and the second rows[1], in the order they appear on the
    // command line.
    options_.conditions.rows[conditions_++] = {conditionOperator, text};
    return true;
  }

  // Returns the value it assigns, always true.
  static bool Set(bool& flag) { return flag = true; }

  const std::vector<std::string>& arguments_;
  // Advanced by the steps that take the next word (-o, -j, --output, a condition's TEXT).
  std::size_t index_ = 0;
  CliOptions options_;
  // Counts rows filled, 0 to 2. It is also the index of the next row AddCondition writes.
  int conditions_ = 0;
  bool outputGiven_ = false;
  std::string error_;
};

// What a long option takes after its name.
enum class Takes {
  Nothing,         // --force; --force=yes is refused
  Value,           // --line-ends=lf: its step says what it takes when it is missing or wrong
  TextOrNextWord,  // --contain=TEXT, or --contain TEXT
};

struct LongOptionEntry {
  std::string_view name;
  Takes takes;
  // The Parser step that takes this option, called through this member pointer with the option's
  // name and value.
  bool (Parser::*take)(std::string_view name, const std::optional<std::string>& value);
};

// Searched by exact name only, so adding an option cannot change the meaning of a word that used
// to be refused.
constexpr LongOptionEntry kLongOptions[] = {
    {"--contain", Takes::TextOrNextWord, &Parser::TakeCondition},
    {"--not-contain", Takes::TextOrNextWord, &Parser::TakeCondition},
    {"--equal", Takes::TextOrNextWord, &Parser::TakeCondition},
    {"--not-equal", Takes::TextOrNextWord, &Parser::TakeCondition},
    {"--match", Takes::TextOrNextWord, &Parser::TakeCondition},
    {"--not-match", Takes::TextOrNextWord, &Parser::TakeCondition},
    {"--and", Takes::Nothing, &Parser::TakeJoiner},
    {"--or", Takes::Nothing, &Parser::TakeJoiner},
    {"--case-sensitive", Takes::Nothing, &Parser::TakeFlag},
    {"--force", Takes::Nothing, &Parser::TakeFlag},
    {"--output", Takes::Value, &Parser::TakeOutput},
    {"--decompress", Takes::Value, &Parser::TakeDecompress},
    {"--decompress-memory", Takes::Value, &Parser::TakeDecompressMemory},
    {"--encoding", Takes::Value, &Parser::TakeEncoding},
    {"--line-ends", Takes::Value, &Parser::TakeLineEnds},
    {"--max-line", Takes::Value, &Parser::TakeMaxLine},
    {"--threads", Takes::Value, &Parser::TakeThreads},
    {"--part", Takes::Value, &Parser::TakePart},
    {"--summary", Takes::Value, &Parser::TakeSummary},
    {"--quiet", Takes::Nothing, &Parser::TakeFlag},
    {"--no-progress", Takes::Nothing, &Parser::TakeFlag},
    {"--help", Takes::Nothing, &Parser::TakeFlag},
    {"--version", Takes::Nothing, &Parser::TakeFlag},
};

// The message for a long option that does not exist, naming the ones it could be short for: no
// option is taken by a part of its name, so that no new option can change what a command means.
std::string UnknownLongOption(std::string_view name) {
  // Offers each option that begins with the given word. "--no" gives "(did you mean --not-contain,
  // --not-equal, --not-match or --no-progress?)". A word of two characters or fewer offers
  // nothing.
  std::vector<std::string_view> meant;
  for (const LongOptionEntry& entry : kLongOptions) {
    if (name.size() > 2 && entry.name.starts_with(name))
      meant.push_back(entry.name);
  }
  std::string message = "unknown option '" + std::string(name) + "'";
  for (std::size_t i = 0; i < meant.size(); ++i) {
    // The first name is preceded by the opening text, the last by " or ", and any others by
    // commas.
    message += i == 0 ? " (did you mean " : i + 1 == meant.size() ? " or " : ", ";
    message += meant[i];
  }
  return meant.empty() ? message : message + "?)";
}

// A long option: found by its name, its value checked against what it takes, then taken by its
// own step.
bool Parser::LongOption(const std::string& argument) {
  // The value starts after the first '=', so "--contain=a=b" has TEXT "a=b". "--contain=" has an
  // empty value that is present, so the next word is not taken and AddCondition refuses it.
  const std::size_t equals = argument.find('=');
  const std::string name = argument.substr(0, equals);
  std::optional<std::string> value;
  if (equals != std::string::npos)
    value = argument.substr(equals + 1);
  const auto* entry =
      std::find_if(std::begin(kLongOptions), std::end(kLongOptions),
                   [&](const LongOptionEntry& option) { return option.name == name; });
  if (entry == std::end(kLongOptions))
    return Fail(UnknownLongOption(name));
  if (entry->takes == Takes::Nothing && value)
    return Fail("option '" + name + "' takes no value");
  // The next word is taken whatever it is, so "--contain -x" searches for "-x".
  if (entry->takes == Takes::TextOrNextWord && !value) {
    if (index_ + 1 >= arguments_.size())
      return Fail("option '" + name + "' needs a " +
                  (name.ends_with("match") ? "PATTERN" : "TEXT"));
    value = arguments_[++index_];
  }
  // Calls the option's step through its member pointer.
  return (this->*entry->take)(name, value);
}

}  // namespace

// Reads digits, then an optional unit of K, M or G, alone or followed by iB, in any case. "64K"
// gives 65536 and "2GiB" gives 2147483648. "64KB", "K", "0" and "0K" are refused.
std::optional<std::size_t> ParseSize(std::string_view text) {
  std::size_t digits = 0;
  std::size_t value = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const std::size_t digit = static_cast<std::size_t>(text[digits] - '0');
    // Tests before multiplying, so value * 10 + digit never wraps past SIZE_MAX.
    if (value > (SIZE_MAX - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  if (digits == 0 || value == 0)
    return std::nullopt;
  // The unit in either case: 64k and 64K, 2gib and 2GiB.
  std::string_view unit = text.substr(digits);
  // A three-letter unit ending in iB, such as "kib" or "GiB", is reduced to its first letter.
  if (unit.size() == 3 && platform::EqualIgnoringAsciiCase(unit.substr(1), "iB"))
    unit = unit.substr(0, 1);
  int shift = 0;
  if (!unit.empty()) {
    if (unit.size() != 1)
      return std::nullopt;
    switch (platform::AsciiLower(unit.front())) {
      case 'k':
        shift = 10;
        break;
      case 'm':
        shift = 20;
        break;
      case 'g':
        shift = 30;
        break;
      default:
        return std::nullopt;
    }
  }
  // A value whose top bits would be shifted out is refused rather than wrapped.
  if (value > (SIZE_MAX >> shift))
    return std::nullopt;
  return value << shift;
}

// On success, the summary is already set by TakeSummary. On failure, Parse may have stopped before
// reaching --summary, so it is found again here for the error report.
std::variant<CliOptions, UsageError> ParseCommandLine(const std::vector<std::string>& arguments) {
  std::variant<CliOptions, UsageError> parsed = Parser(arguments).Parse();
  if (auto* error = std::get_if<UsageError>(&parsed)) {
    // The summary the command line asks for, wherever it stands among the options (and not
    // as the TEXT of a condition).
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
      const std::string& argument = arguments[i];
      if (argument == "--summary=json" || argument == "--summary=text")
        error->summary = argument == "--summary=json" ? SummaryFormat::Json : SummaryFormat::Text;
      for (const ConditionOption& option : kConditionOptions)
        i += argument == option.name ? 1 : 0;
      i += argument == "-o" || argument == "--output" ? 1 : 0;
    }
  }
  // The error now carries the summary format, if one was asked for.
  return parsed;
}

}  // namespace sievix::cli
