#pragma once
// A filter that is obviously correct and obviously slow, for the engine to be compared with: lines
// are split by hand, decoded into characters, upper-cased one by one and compared as sequences;
// patterns are matched in each line alone by a second engine (pattern_reference.h). The
// differential test and the engine's fuzz targets share it.

#include "pattern_reference.h"
#include "run/filter_run.h"
#include "search/conditions.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

namespace sievix::filter::reference {

// A character: a code point, or for a byte outside any valid UTF-8 sequence, -1 - byte.
using Characters = std::vector<long>;

inline std::size_t ValidSequenceLength(const unsigned char* p, std::size_t left, long& codePoint) {
  struct Form {
    unsigned char first, last;
    int length;
    long low;
  };
  static const Form forms[] = {
      {0x00, 0x7F, 1, 0}, {0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800}, {0xF0, 0xF4, 4, 0x10000}};
  for (const Form& form : forms) {
    if (p[0] < form.first || p[0] > form.last)
      continue;
    if (left < static_cast<std::size_t>(form.length))
      return 0;
    long value = form.length == 1 ? p[0] : p[0] & (0x7F >> form.length);
    for (int i = 1; i < form.length; ++i) {
      if ((p[i] & 0xC0) != 0x80)
        return 0;
      value = value * 64 + (p[i] & 0x3F);
    }
    if (value < form.low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return 0;
    codePoint = value;
    return static_cast<std::size_t>(form.length);
  }
  return 0;
}

inline Characters Decode(const std::string& text, bool utf8, bool upperCase) {
  Characters characters;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    long codePoint = 0;
    const std::size_t length = utf8 ? ValidSequenceLength(p + at, text.size() - at, codePoint) : 0;
    if (!utf8) {
      characters.push_back(upperCase ? std::toupper(p[at]) : p[at]);
      ++at;
    } else if (length == 0) {
      characters.push_back(-1 - p[at]);
      ++at;
    } else {
      characters.push_back(upperCase ? static_cast<long>(std::towupper(codePoint)) : codePoint);
      at += length;
    }
  }
  return characters;
}

// A line's characters as the second engine matches patterns against them (see Decoding).
inline std::wstring DecodeLine(const std::string& line, Decoding decoding) {
  std::wstring decoded;
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t at = 0; at < line.size();) {
    if (decoding != Decoding::Utf8) {
      const unsigned char byte = p[at++];
      decoded += decoding == Decoding::Latin1 || byte < 128 ? static_cast<wchar_t>(byte)
                                                            : static_cast<wchar_t>(kOwnByte + byte);
      continue;
    }
    long codePoint = 0;
    const std::size_t length = ValidSequenceLength(p + at, line.size() - at, codePoint);
    decoded += static_cast<wchar_t>(length == 0 ? kNotUtf8 + p[at] : codePoint);
    at += length == 0 ? 1 : length;
  }
  return decoded;
}

// The second forms of a set's pattern rows (pattern_reference.h), matched by the standard
// library's engine against each line decoded; in its polynomial mode, so that no backtracking
// takes ages on the nested repetitions of a random pattern.
inline PatternMatcher SecondEngine(Decoding decoding, const std::array<std::wstring, 2>& second) {
  const auto flags = std::regex_constants::ECMAScript | std::regex_constants::__polynomial;
  const std::array<std::wregex, 2> regex = {std::wregex(second[0], flags),
                                            std::wregex(second[1], flags)};
  return [decoding, regex](std::size_t row, const std::string& line) {
    return std::regex_search(DecodeLine(line, decoding), regex[row]);
  };
}

// patterns tells whether a pattern row's pattern matches the line.
inline bool RowHolds(const std::string& line, const ConditionRow& row, bool caseSensitive,
                     bool utf8, const PatternMatcher* patterns = nullptr, std::size_t index = 0) {
  if (IsPattern(row.conditionOperator)) {
    const bool matches = (*patterns)(index, line);
    return row.conditionOperator == ConditionOperator::Match ? matches : !matches;
  }
  const Characters l = Decode(line, utf8, !caseSensitive);
  const Characters o = Decode(row.operand, utf8, !caseSensitive);
  // An empty operand is found in every line, the empty line included.
  const bool contains = o.empty() || std::search(l.begin(), l.end(), o.begin(), o.end()) != l.end();
  switch (row.conditionOperator) {
    case ConditionOperator::Contain:
      return contains;
    case ConditionOperator::DoNotContain:
      return !contains;
    case ConditionOperator::Equal:
      return l == o;
    case ConditionOperator::DoNotEqual:
      return l != o;
    case ConditionOperator::NotChosen:
    case ConditionOperator::Match:
    case ConditionOperator::DoNotMatch:
      return false;
  }
  return false;
}

// patterns: for a set with pattern rows, what tells whether they match.
inline bool LineKept(const std::string& line, const ConditionSet& set, bool utf8,
                     const PatternMatcher* patterns = nullptr) {
  const bool r0 = RowHolds(line, set.rows[0], set.caseSensitive, utf8, patterns, 0);
  const bool secondTakesPart = set.emptyOperandsTakePart
                                   ? set.rows[1].conditionOperator != ConditionOperator::NotChosen
                                   : !set.rows[1].operand.empty();
  if (!secondTakesPart)
    return r0;
  const bool r1 = RowHolds(line, set.rows[1], set.caseSensitive, utf8, patterns, 1);
  switch (set.joiner) {
    case Joiner::JoinOr:
      return r0 || r1;
    case Joiner::JoinAnd:
      return r0 && r1;
    case Joiner::NotChosen:
      return false;
  }
  return false;
}

struct Run {
  std::string output;
  RunCounts counts;
  std::int64_t tooLongLine = 0;  // the first line longer than the limit, counted from 1
};

// Auto decided as a run decides it: by the first terminator, CR without one.
inline LineEnds Decided(const std::string& input, LineEnds lineEnds) {
  if (lineEnds != LineEnds::Auto)
    return lineEnds;
  const std::size_t first = input.find_first_of("\r\n");
  return first != std::string::npos && input[first] == '\n' ? LineEnds::Lf : LineEnds::Cr;
}

// The lines of input, without their terminators; lineEnds is Cr or Lf.
inline std::vector<std::string> Lines(const std::string& input, LineEnds lineEnds) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < input.size()) {
    const char c = input[at++];
    if (lineEnds == LineEnds::Cr && c == '\r') {
      if (at < input.size() && input[at] == '\n')
        ++at;
      lines.push_back(line);
      line.clear();
    } else if (lineEnds == LineEnds::Lf && c == '\n') {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty())
    lines.push_back(line);
  return lines;
}

inline Run Filter(const std::string& input, const ConditionSet& set, bool utf8, LineEnds lineEnds,
                  std::size_t maxLineLength, const PatternMatcher* patterns = nullptr) {
  lineEnds = Decided(input, lineEnds);
  Run run;
  for (const std::string& l : Lines(input, lineEnds)) {
    if (l.size() > maxLineLength) {
      run.tooLongLine = run.counts.examined + 1;
      return run;
    }
    if (LineKept(l, set, utf8, patterns)) {
      run.output += l + (lineEnds == LineEnds::Cr ? "\r\n" : "\n");
      ++run.counts.kept;
    } else {
      ++run.counts.removed;
    }
    ++run.counts.examined;
  }
  return run;
}

// What a run says of a line longer than its limit, for a limit under a kilobyte.
inline std::string TooLongReason(std::int64_t line, std::size_t maxLineLength) {
  return "line " + std::to_string(line) + " is longer than " + std::to_string(maxLineLength) +
         " bytes, the longest line allowed";
}

}  // namespace sievix::filter::reference
