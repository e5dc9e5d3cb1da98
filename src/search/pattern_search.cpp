#include "search/pattern_search.h"

#include "platform/posix/ascii_text.h"
#include "platform/posix/locale_text.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <re2/filtered_re2.h>
#include <re2/re2.h>

namespace sievix::filter {

namespace {

// What RE2 may take for one pattern: its program and the cache of its automaton's states. A
// search whose states outgrow the cache goes on more slowly, and never fails; only a pattern
// whose program does not fit is refused, before the run.
constexpr std::int64_t kPatternMemory = std::int64_t{32} << 20;

// More needles than this are searched as the part they share, or not at all: each is a pass
// over the block.
constexpr std::size_t kMostNeedles = 4;

// What one more pass over a block costs, in stops of a search (ByteSearcher::Commonness, in the
// input's first 64 KiB): a pass of a few microseconds against a few dozen nanoseconds a stop.
constexpr std::uint64_t kStopsForAPass = 256;

// At most so many further sets of atoms are checked in a line before RE2 is, each only where it
// leaves out more than half the lines of the input's start.
constexpr std::size_t kMostClauses = 3;
constexpr double kMostLinesHolding = 0.5;

// A byte that stands for no character is the character U+10FF00 plus the byte, in the last
// private-use plane, so that it matches only itself (and . and the negated classes).
constexpr char32_t kOwnCharacters = 0x10FF00;

// The only characters outside ASCII that RE2 folds into ASCII letters.
constexpr char32_t kLongS = 0x017F;       // s
constexpr char32_t kKelvinSign = 0x212A;  // k
constexpr char kLongSLead = '\xC5';       // C5 BF
constexpr char kKelvinSignLead = '\xE2';  // E2 84 AA

RE2::Options PatternOptions(bool caseSensitive) {
  RE2::Options options;
  options.set_case_sensitive(caseSensitive);
  // A line's content holds no line end; a lone LF in a line that ends at CR is one of its
  // characters like any other.
  options.set_dot_nl(true);
  options.set_log_errors(false);
  options.set_max_mem(kPatternMemory);
  return options;
}

re2::StringPiece Piece(std::string_view text) {
  return {text.data(), text.size()};
}

const ByteSearcher::ByteTable& AsciiUpperCase() {
  static const ByteSearcher::ByteTable table = [] {
    ByteSearcher::ByteTable upper{};
    for (std::size_t byte = 0; byte < upper.size(); ++byte)
      upper[byte] = static_cast<unsigned char>(platform::AsciiUpper(static_cast<char>(byte)));
    return upper;
  }();
  return table;
}

std::string Utf8Of(char32_t character) {
  unsigned char bytes[4];
  return {reinterpret_cast<const char*>(bytes), EncodeUtf8(character, bytes)};
}

char32_t CharacterOf(unsigned char byte, const ByteCharacters& characters) {
  const char32_t character = characters[byte];
  return character == platform::kNoCharacter ? kOwnCharacters + byte : character;
}

// The texts of a pattern that is nothing but literal ASCII texts joined by |, perhaps inside one
// group ("error|warn", "(?:a\.b|c)"): a line matches it exactly when it holds one of them.
// Nothing for any other pattern.
std::optional<std::vector<std::string>> LiteralAlternatives(std::string_view pattern) {
  if (pattern.starts_with("(?:") && pattern.ends_with(')'))
    pattern = pattern.substr(3, pattern.size() - 4);
  else if (pattern.starts_with('(') && pattern.ends_with(')'))
    pattern = pattern.substr(1, pattern.size() - 2);
  std::vector<std::string> texts(1);
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    char c = pattern[at];
    if (c == '|') {
      texts.emplace_back();
      continue;
    }
    if (c == '\\') {
      // An escaped punctuation character stands for itself; \d, \b, \x41 and the like do not.
      if (++at == pattern.size() ||
          std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", pattern[at]) == nullptr)
        return std::nullopt;
      c = pattern[at];
    } else if (c < ' ' || c > '~' || std::strchr(".[]{}()*+?^$", c) != nullptr) {
      return std::nullopt;
    }
    texts.back() += c;
  }
  for (const std::string& text : texts)
    if (text.empty())
      return std::nullopt;
  return texts;
}

// Whether a pattern means in a block of lines, multi-line, what it means in each line alone: ^
// stands at each line's start there too, and \b where a line ends or begins (a line end is no
// word character); $, \A and \z do not, \C may take a line end, and a flag turned off might
// be multi-line's. Told from its text, erring on the side of no.
bool MeansTheSameInABlock(std::string_view pattern) {
  if (pattern.find('$') != std::string_view::npos ||
      pattern.find("\\A") != std::string_view::npos ||
      pattern.find("\\z") != std::string_view::npos ||
      pattern.find("\\C") != std::string_view::npos)
    return false;
  for (std::size_t at = pattern.find("(?"); at != std::string_view::npos;
       at = pattern.find("(?", at + 2)) {
    const std::size_t flagsEnd = pattern.find_first_of(":)", at + 2);
    if (pattern.substr(at + 2, flagsEnd - (at + 2)).find('-') != std::string_view::npos)
      return false;
  }
  return true;
}

// The longest run of ASCII in an atom: a line that holds the atom holds it.
std::string LongestAsciiRun(std::string_view atom) {
  std::string longest;
  std::string run;
  for (unsigned char byte : atom) {
    if (byte >= 0x80) {
      run.clear();
      continue;
    }
    run += static_cast<char>(byte);
    if (run.size() > longest.size())
      longest = run;
  }
  return longest;
}

// The longest text that each of texts holds.
std::string LongestCommonPart(const std::vector<std::string>& texts) {
  const std::string& shortest = *std::min_element(
      texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
  for (std::size_t length = shortest.size(); length > 0; --length) {
    for (std::size_t at = 0; at + length <= shortest.size(); ++at) {
      const std::string_view part = std::string_view(shortest).substr(at, length);
      if (std::all_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return text.find(part) != std::string::npos;
          }))
        return std::string(part);
    }
  }
  return {};
}

}  // namespace

std::string PatternInUtf8(std::string_view pattern, const ByteCharacters& characters) {
  std::string utf8;
  for (unsigned char byte : pattern)
    utf8 += Utf8Of(CharacterOf(byte, characters));
  return utf8;
}

std::optional<std::string> PatternProblem(std::string_view pattern, bool caseSensitive) {
  const RE2 regex(Piece(pattern), PatternOptions(caseSensitive));
  if (regex.ok())
    return std::nullopt;
  return regex.error();
}

LinePattern::LinePattern(std::string_view pattern, bool caseSensitive,
                         const ByteCharacters* characters, const InputSample* sample)
    : regex_(std::make_unique<RE2>(Piece(pattern), PatternOptions(caseSensitive))),
      characters_(characters) {
  if (characters_ != nullptr) {
    utf8Of_.resize(characters_->size());
    for (std::size_t byte = 0; byte < utf8Of_.size(); ++byte)
      utf8Of_[byte] = Utf8Of(CharacterOf(static_cast<unsigned char>(byte), *characters_));
  }
  if (!regex_->ok())
    return;
  if (!UseLiteralAlternatives(pattern, caseSensitive, sample))
    ChooseNeedles(pattern, caseSensitive, sample);
  if (needles_.empty() && characters_ == nullptr && MeansTheSameInABlock(pattern)) {
    RE2::Options options = PatternOptions(caseSensitive);
    options.set_never_nl(true);
    block_ = std::make_unique<RE2>("(?m)" + std::string(pattern), options);
    if (!block_->ok())
      block_.reset();
  }
}

void LinePattern::Candidates(const char* begin, const char* end,
                             std::vector<const char*>& starts) const {
  const re2::StringPiece text(begin, static_cast<std::size_t>(end - begin));
  re2::StringPiece match;
  for (const char* from = begin; from < end;) {
    if (!block_->Match(text, static_cast<std::size_t>(from - begin), text.size(), RE2::UNANCHORED,
                       &match, 1) ||
        match.data() >= end)
      return;
    starts.push_back(match.data());
    const void* lineEnd =
        std::memchr(match.data(), '\n', static_cast<std::size_t>(end - match.data()));
    if (lineEnd == nullptr)
      return;
    from = static_cast<const char*>(lineEnd) + 1;
  }
}

LinePattern::~LinePattern() = default;

bool LinePattern::Matches(std::string_view line) {
  if (characters_ != nullptr && HoldsNonAscii(line)) {
    line_.clear();
    for (unsigned char byte : line)
      line_ += utf8Of_[byte];
    line = line_;
  }
  return regex_->Match(Piece(line), 0, line.size(), RE2::UNANCHORED, nullptr, 0);
}

namespace {

bool HoldsOneOf(std::string_view line, const std::vector<std::unique_ptr<ByteSearcher>>& texts) {
  const char* end = line.data() + line.size();
  return std::any_of(texts.begin(), texts.end(), [&](const std::unique_ptr<ByteSearcher>& text) {
    return static_cast<std::size_t>(end - text->Find(line.data(), end)) >= text->Size();
  });
}

}  // namespace

bool LinePattern::MatchesSearchable(std::string_view line) {
  if (exact_)
    return HoldsOneOf(line, needles_);
  for (const std::vector<std::unique_ptr<ByteSearcher>>& clause : clauses_)
    if (!HoldsOneOf(line, clause))
      return false;
  return Matches(line);
}

bool LinePattern::UseLiteralAlternatives(std::string_view pattern, bool caseSensitive,
                                         const InputSample* sample) {
  std::optional<std::vector<std::string>> texts = LiteralAlternatives(pattern);
  if (!texts || texts->size() > kMostNeedles)
    return false;
  for (std::string& text : *texts)
    AddNeedle(std::move(text), caseSensitive, sample);
  exact_ = true;
  return true;
}

namespace {

// RE2's prefilter of a pattern: which literal texts (atoms, lower-cased) a text must hold for the
// pattern to match it, as a tree of ands and ors. A cover is a set of atoms such that the tree
// fails with every atom present but them: a line the pattern matches holds one of them.
class Atoms {
 public:
  Atoms(std::string_view pattern, bool caseSensitive) : prefilter_(1) {
    int id = 0;
    if (prefilter_.Add(Piece(pattern), PatternOptions(caseSensitive), &id) != RE2::NoError)
      return;
    std::vector<std::string> atoms;
    prefilter_.Compile(&atoms);
    // An atom without ASCII cannot be searched for byte by byte ignoring case: it counts as
    // present in every line.
    for (const std::string& atom : atoms) {
      texts_.push_back(LongestAsciiRun(atom));
      if (texts_.back().empty())
        unsearchable_.push_back(static_cast<int>(texts_.size() - 1));
      else
        searchable_.push_back(static_cast<int>(texts_.size() - 1));
    }
  }

  const std::vector<int>& Searchable() const { return searchable_; }
  const std::string& Text(int atom) const { return texts_[atom]; }

  // A cover made of atoms from, as small as it gets by leaving out the commonest first (by
  // commonness, one number an atom); empty when all of from is none.
  std::vector<int> Cover(std::vector<int> from, const std::vector<std::uint64_t>& commonness) {
    if (from.empty() || Passes(Without(from)))
      return {};
    std::vector<int> commonestFirst = from;
    std::stable_sort(commonestFirst.begin(), commonestFirst.end(),
                     [&](int a, int b) { return commonness[a] > commonness[b]; });
    for (int atom : commonestFirst) {
      std::vector<int> smaller = from;
      smaller.erase(std::find(smaller.begin(), smaller.end(), atom));
      if (!Passes(Without(smaller)))
        from = std::move(smaller);
    }
    return from;
  }

 private:
  // Every atom but those of cover.
  std::vector<int> Without(const std::vector<int>& cover) const {
    std::vector<int> present;
    for (int atom = 0; atom < static_cast<int>(texts_.size()); ++atom)
      if (std::find(cover.begin(), cover.end(), atom) == cover.end())
        present.push_back(atom);
    return present;
  }

  bool Passes(const std::vector<int>& present) {
    std::vector<int> passing;
    prefilter_.AllPotentials(present, &passing);
    return !passing.empty();
  }

  re2::FilteredRE2 prefilter_;
  std::vector<std::string> texts_;  // each atom's longest run of ASCII
  std::vector<int> searchable_;
  std::vector<int> unsearchable_;
};

// The share of the sample's lines that hold one of texts (upper-cased), ignoring case.
double ShareOfLinesHolding(const std::vector<std::string>& texts, const InputSample& sample) {
  std::vector<ByteSearcher> searches;
  searches.reserve(texts.size());
  for (const std::string& text : texts)
    searches.emplace_back(text, &AsciiUpperCase());
  std::size_t lines = 0;
  std::size_t holding = 0;
  for (const char* at = sample.begin; at < sample.end; ++lines) {
    const auto* lf =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(sample.end - at)));
    const char* end = lf != nullptr ? lf : sample.end;
    holding +=
        std::any_of(searches.begin(), searches.end(),
                    [&](const ByteSearcher& search) {
                      return static_cast<std::size_t>(end - search.Find(at, end)) >= search.Size();
                    })
            ? 1
            : 0;
    at = end + 1;
  }
  return lines == 0 ? 1.0 : static_cast<double>(holding) / static_cast<double>(lines);
}

}  // namespace

// The needles are the cheapest cover of the prefilter's atoms by the sample; the atoms are
// lower-cased, so they are looked for ignoring case, whatever the pattern's. Further covers of
// the atoms left (WARN found, the line must also hold [auth] or [search]) are checked in a line
// before RE2 is, where the sample says they leave out lines.
void LinePattern::ChooseNeedles(std::string_view pattern, bool caseSensitive,
                                const InputSample* sample) {
  Atoms atoms(pattern, caseSensitive);
  std::vector<std::uint64_t> commonness(
      atoms.Searchable().empty() ? 0 : static_cast<std::size_t>(atoms.Searchable().back()) + 1);
  for (int atom : atoms.Searchable())
    commonness[atom] =
        ByteSearcher(platform::AsciiUppered(atoms.Text(atom)), &AsciiUpperCase(), sample)
            .Commonness();
  std::vector<int> cover = atoms.Cover(atoms.Searchable(), commonness);
  std::vector<std::string> chosen;
  for (int atom : cover)
    if (std::find(chosen.begin(), chosen.end(), atoms.Text(atom)) == chosen.end())
      chosen.push_back(atoms.Text(atom));
  // Needles that share a part about as rare as they are together (status=50 to status=59,
  // "Z DEBUG" and "Z WARN"), or too many to search for one by one: the part they share, in one
  // pass over the block rather than a pass for each.
  if (chosen.size() > 1) {
    std::string common = LongestCommonPart(chosen);
    std::uint64_t together = 0;
    for (int atom : cover)
      together += commonness[atom];
    const bool rareEnough =
        !common.empty() &&
        ByteSearcher(platform::AsciiUppered(common), &AsciiUpperCase(), sample).Commonness() <=
            together + kStopsForAPass * (chosen.size() - 1);
    if (rareEnough || (chosen.size() > kMostNeedles && !common.empty()))
      chosen = {std::move(common)};
    else if (chosen.size() > kMostNeedles)
      return;
  }
  for (std::string& text : chosen)
    AddNeedle(std::move(text), false, sample);
  std::vector<int> left;
  for (int atom : atoms.Searchable())
    if (std::find(cover.begin(), cover.end(), atom) == cover.end())
      left.push_back(atom);
  for (std::size_t clauses = 0; clauses < kMostClauses && !left.empty(); ++clauses) {
    const std::vector<int> more = atoms.Cover(left, commonness);
    if (more.empty() || more.size() > kMostNeedles)
      break;
    std::vector<std::string> texts;
    for (int atom : more) {
      texts.push_back(platform::AsciiUppered(atoms.Text(atom)));
      left.erase(std::find(left.begin(), left.end(), atom));
    }
    if (sample != nullptr && ShareOfLinesHolding(texts, *sample) > kMostLinesHolding)
      continue;
    AddClause(texts);
  }
}

void LinePattern::AddClause(const std::vector<std::string>& texts) {
  std::vector<std::unique_ptr<ByteSearcher>>& clause = clauses_.emplace_back();
  for (const std::string& text : texts) {
    clause.push_back(std::make_unique<ByteSearcher>(text, &AsciiUpperCase()));
    AddForeignBytes(text);
  }
}

void LinePattern::AddNeedle(std::string text, bool caseSensitive, const InputSample* sample) {
  if (caseSensitive) {
    needles_.push_back(std::make_unique<ByteSearcher>(std::move(text), nullptr, sample));
    return;
  }
  text = platform::AsciiUppered(text);
  AddForeignBytes(text);
  needles_.push_back(std::make_unique<ByteSearcher>(std::move(text), &AsciiUpperCase(), sample));
}

// The bytes of the characters that RE2 folds into the letters of an upper-cased text.
void LinePattern::AddForeignBytes(std::string_view text) {
  const bool s = text.find('S') != std::string_view::npos;
  const bool k = text.find('K') != std::string_view::npos;
  const auto add = [this](char byte) {
    if (foreignBytes_.find(byte) == std::string::npos)
      foreignBytes_ += byte;
  };
  if (characters_ == nullptr) {
    if (s)
      add(kLongSLead);
    if (k)
      add(kKelvinSignLead);
    return;
  }
  for (std::size_t byte = 0x80; byte < characters_->size(); ++byte) {
    const char32_t character = (*characters_)[byte];
    if ((s && character == kLongS) || (k && character == kKelvinSign))
      add(static_cast<char>(byte));
  }
}

}  // namespace sievix::filter
