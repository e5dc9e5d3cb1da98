#include "search/block_filter.h"

#include "search/block_scan.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace sievix::filter {

namespace {

// A line's content, without its line end.
std::string_view Content(const LineSpan& line) {
  return {line.begin, static_cast<std::size_t>(line.contentEnd - line.begin)};
}

}  // namespace

// A condition row as the block search sees it, with its occurrences in the block at hand.
struct BlockFilter::Row {
  RowTest* test = nullptr;  // the row's test, in fate_
  // A pattern row's pattern: its needles' occurrences point at the lines it may match, each
  // confirmed before it counts unless the needles are its matches (exact).
  LinePattern* pattern = nullptr;
  bool exact = false;
  // A pattern without needles, searched across the block by RE2 instead (LinePattern::Candidates).
  bool candidates = false;
  bool equal = false;  // the whole line, not a part of it
  bool never = false;  // the operand holds a line end, so no line can meet the positive test
  const ByteSearcher* searcher = nullptr;  // the search across a block, unless never
  // A pattern's needles, the first being searcher; with more than one, which needle each
  // occurrence is of.
  std::vector<const ByteSearcher*> needles;
  std::vector<std::uint8_t> needleOf;
  std::vector<const char*> occurrences;  // in the block, in order
  // Room for merging another needle's occurrences into them.
  std::vector<const char*> found;
  std::vector<const char*> merged;
  std::vector<std::uint8_t> mergedNeedleOf;
  bool occurrencesKnown = false;    // all of them, for the block at hand
  std::size_t nextOccurrence = 0;   // the first not yet passed
  std::optional<Span> nextHitLine;  // the first line at or after the position reached
};

// A block of whole lines with what one pass over it told: its CR LF pairs only if pairsCounted.
class BlockFilter::Block {
 public:
  Block(const char* begin, const char* end, const LineEndRule& rule, const LineEndCounts& counts,
        bool pairsCounted)
      : text_(begin, end), rule_(rule), nonAscii_(counts.nonAscii) {
    const bool terminated = rule.EndsLine(begin, end);
    unterminatedLast_ = !terminated;
    lines_ = counts.terminators + (terminated ? 0 : 1);
    // Stretches of lines are written as they stand when every line end already is the output's.
    asWritten_ =
        pairsCounted && (rule.Ends() == LineEnds::Lf ? counts.crLfPairs == 0
                                                     : counts.crLfPairs == counts.terminators);
  }

  const char* Begin() const { return text_.Begin(); }
  const char* End() const { return text_.End(); }
  std::size_t Lines() const { return lines_; }
  bool NonAscii() const { return nonAscii_; }

  // The line that starts at start.
  Span LineFrom(const char* start) const { return rule_.LineFrom(text_, start); }

  // The line that holds p, found from the line start from at or before it. Its begin lies
  // after p when p is the LF of a CR LF.
  Span LineAround(const char* from, const char* p) const {
    return rule_.LineAround(text_, from, p);
  }

  // Adds the lines of [from, to) to the output, with the output's line ends.
  void WriteLines(const char* from, const char* to, std::string_view terminator,
                  OutputPieces& output) const {
    if (from == to)
      return;
    if (asWritten_) {
      output.Add(from, static_cast<std::size_t>(to - from));
      if (to == End() && unterminatedLast_)
        output.Add(terminator.data(), terminator.size());
      return;
    }
    while (from < to) {
      const Span line = LineFrom(from);
      WriteLine(line, terminator, output);
      from = line.next;
    }
  }

  // A line whose own line end is the output's is written as it stands.
  void WriteLine(const Span& line, std::string_view terminator, OutputPieces& output) const {
    if (line.next - line.contentEnd == static_cast<std::ptrdiff_t>(terminator.size())) {
      output.Add(line.begin, static_cast<std::size_t>(line.next - line.begin));
      return;
    }
    output.Add(line.begin, static_cast<std::size_t>(line.contentEnd - line.begin));
    output.Add(terminator.data(), terminator.size());
  }

 private:
  ByteUnits text_;
  LineEndRule rule_;
  bool nonAscii_;
  std::size_t lines_ = 0;
  bool unterminatedLast_ = false;
  bool asWritten_ = false;
};

BlockFilter::BlockFilter(const ConditionSet& conditions, const CaseFolding& folding,
                         LineEnds lineEnds, const char* sampleBegin, const char* sampleEnd)
    : BlockFilter(conditions, folding, lineEnds, InputSample(sampleBegin, sampleEnd)) {}

BlockFilter::BlockFilter(const ConditionSet& conditions, const CaseFolding& folding,
                         LineEnds lineEnds, const InputSample& sample)
    : rule_(lineEnds),
      lineEnd_(static_cast<char>(rule_.EndUnit())),
      terminator_(rule_.Terminator()),
      fate_(conditions, folding, &sample) {
  assert(lineEnds != LineEnds::Auto);
  const std::array<bool, 2> matters = LineFate::RowsThatMatter(conditions);
  if (!matters[0] && !matters[1]) {
    constantFate_ = true;
    return;
  }
  for (std::size_t i = 0; i < 2; ++i) {
    if (!matters[i])
      continue;
    auto row = std::make_unique<Row>();
    row->test = fate_.Row(i);
    row->equal = row->test->Equal();
    row->pattern = row->test->Pattern();
    if (row->pattern != nullptr) {
      SearchPattern(*row);
    } else if (conditions.rows[i].operand.find(lineEnd_) != std::string::npos) {
      row->never = true;
    } else {
      row->searcher = row->test->Bytewise();
      if (row->searcher == nullptr)
        exactOnly_ = true;
      for (char lead : row->test->ForeignLeadBytes())
        if (foreignLeadBytes_.find(lead) == std::string::npos)
          foreignLeadBytes_ += lead;
    }
    rows_[i] = std::move(row);
  }
  if (exactOnly_)
    return;

  // Search only a row whose lines without an occurrence all share one fate, and test the
  // other row inside the lines found; otherwise search both.
  const bool fixedWithoutHit0 = fate_.Kept(false, false) == fate_.Kept(false, true);
  const bool fixedWithoutHit1 = fate_.Kept(false, false) == fate_.Kept(true, false);
  // How often a search of the row stops; a row that never meets its test costs nothing.
  const auto Commonness = [](const Row& row) -> std::uint64_t {
    if (row.never)
      return 0;
    if (row.candidates)
      return UINT64_MAX;  // an automaton over every byte, and a search for each line found
    if (row.needles.empty())
      return row.searcher->Commonness();
    std::uint64_t commonness = 0;
    for (const ByteSearcher* needle : row.needles)
      commonness += needle->Commonness();
    return commonness;
  };
  Row* row0 = rows_[0].get();
  Row* row1 = rows_[1].get();
  if (!matters[0] || !matters[1]) {
    searched_ = {matters[0] ? row0 : row1};
    return;
  }
  if (fixedWithoutHit0 && fixedWithoutHit1)
    searched_ = {Commonness(*row1) < Commonness(*row0) ? row1 : row0};
  else if (fixedWithoutHit0 || fixedWithoutHit1)
    searched_ = {fixedWithoutHit0 ? row0 : row1};
  else
    searched_ = {row0, row1};
}

BlockFilter::~BlockFilter() = default;

// A pattern is searched for by its needles; without any, every line is matched on its own.
void BlockFilter::SearchPattern(Row& row) {
  const std::vector<std::unique_ptr<ByteSearcher>>& needles = row.pattern->Needles();
  if (needles.empty()) {
    row.candidates = row.pattern->SearchesBlocks();
    candidateRows_ = candidateRows_ || row.candidates;
    exactOnly_ = exactOnly_ || !row.candidates;
    return;
  }
  row.searcher = needles.front().get();
  for (const std::unique_ptr<ByteSearcher>& needle : needles)
    row.needles.push_back(needle.get());
  row.exact = row.pattern->NeedlesAreMatches();
  for (char lead : row.pattern->ForeignBytes())
    if (foreignLeadBytes_.find(lead) == std::string::npos)
      foreignLeadBytes_ += lead;
}

bool BlockFilter::TestsLineByLine(const ConditionSet& conditions, const CaseFolding& folding) {
  const std::array<bool, 2> matters = LineFate::RowsThatMatter(conditions);
  for (std::size_t i = 0; i < matters.size(); ++i) {
    const ConditionRow& row = conditions.rows[i];
    if (!matters[i])
      continue;
    if (IsPattern(row.conditionOperator)) {
      if (LinePattern(row.operand, conditions.caseSensitive, folding.Characters())
              .Needles()
              .empty())
        return true;
    } else if (row.operand.empty() ||
               !folding.ComparesBytewise(row.operand, conditions.caseSensitive)) {
      return true;
    }
  }
  return false;
}

// The occurrences of a pattern's other needles, merged into those of its first, each marked
// with its needle.
void BlockFilter::FindMoreNeedles(Row& row, const char* begin, const char* end) const {
  if (row.needles.size() < 2)
    return;
  row.needleOf.assign(row.occurrences.size(), 0);
  for (std::size_t needle = 1; needle < row.needles.size(); ++needle) {
    row.found.clear();
    row.needles[needle]->FindAll(begin, end, row.found, FirstOfEachLine(lineEnd_));
    row.merged.clear();
    row.mergedNeedleOf.clear();
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < row.occurrences.size() || b < row.found.size()) {
      if (b == row.found.size() ||
          (a < row.occurrences.size() && row.occurrences[a] <= row.found[b])) {
        row.merged.push_back(row.occurrences[a]);
        row.mergedNeedleOf.push_back(row.needleOf[a++]);
      } else {
        row.merged.push_back(row.found[b++]);
        row.mergedNeedleOf.push_back(static_cast<std::uint8_t>(needle));
      }
    }
    row.occurrences.swap(row.merged);
    row.needleOf.swap(row.mergedNeedleOf);
  }
}

// The size of the needle of a row's occurrence.
std::size_t BlockFilter::NeedleSize(const Row& row, std::size_t occurrence) {
  return row.needleOf.empty() ? row.searcher->Size()
                              : row.needles[row.needleOf[occurrence]]->Size();
}

void BlockFilter::Filter(const char* begin, const char* end, OutputPieces& output,
                         RunCounts& counts) {
  for (const std::unique_ptr<Row>& row : rows_)
    if (row)
      Forget(*row);
  if (constantFate_ || exactOnly_) {
    const Block block(begin, end, rule_, CountLineEnds(begin, end, lineEnd_), true);
    if (exactOnly_) {
      FilterLineByLine(block, output, counts);
      return;
    }
    const auto lines = static_cast<std::int64_t>(block.Lines());
    counts.examined += lines;
    if (fate_.Kept(false, false)) {
      block.WriteLines(begin, end, terminator_, output);
      counts.kept += lines;
    } else {
      counts.removed += lines;
    }
    return;
  }
  // A pattern searched across the block by RE2 takes lines that end at LF: in CR text, only
  // where every line ends at CR LF and no LF stands alone; otherwise each line is matched.
  if (candidateRows_ && rule_.Ends() == LineEnds::Cr) {
    const LineEndCounts crs = CountLineEnds(begin, end, '\r');
    if (crs.crLfPairs != crs.terminators ||
        CountLineEnds(begin, end, '\n').terminators != crs.crLfPairs) {
      FilterLineByLine(Block(begin, end, rule_, crs, true), output, counts);
      return;
    }
  }
  // The first searched row's occurrences come with the count of line ends, in one pass. Its
  // CR LF pairs are needed only to write stretches of kept lines as they stand.
  const bool countPairs = fate_.Kept(false, false);
  Row& first = *searched_.front();
  LineEndCounts lineEnds;
  if (first.never || first.candidates) {
    lineEnds = CountLineEnds(begin, end, lineEnd_);
    if (first.candidates)
      first.pattern->Candidates(begin, end, first.occurrences);
  } else {
    lineEnds = first.searcher->CountLineEndsAndFindAll(
        begin, end, lineEnd_, countPairs, first.occurrences, FirstOfEachLine(lineEnd_));
  }
  FindMoreNeedles(first, begin, end);
  first.occurrencesKnown = !first.never;
  // Where the first row turns up often (more than once in half a kilobyte: a search across
  // the block then takes less than a search inside each line found), the other one's
  // occurrences are found across the block too.
  const bool often = first.occurrences.size() > static_cast<std::size_t>(end - begin) / 512;
  for (const std::unique_ptr<Row>& row : rows_) {
    if (!row || row.get() == &first || row->never)
      continue;
    const bool searched =
        std::find(searched_.begin(), searched_.end(), row.get()) != searched_.end();
    if (row->candidates && searched) {
      row->pattern->Candidates(begin, end, row->occurrences);
      row->occurrencesKnown = true;
    } else if (!row->candidates && (searched || often)) {
      row->searcher->FindAll(begin, end, row->occurrences, FirstOfEachLine(lineEnd_));
      FindMoreNeedles(*row, begin, end);
      row->occurrencesKnown = true;
    }
  }
  const Block block(begin, end, rule_, lineEnds, countPairs || first.never);
  bool exact = false;
  if (!foreignLeadBytes_.empty() && block.NonAscii()) {
    for (char lead : foreignLeadBytes_)
      exact = exact || std::memchr(begin, lead, static_cast<std::size_t>(end - begin)) != nullptr;
  }
  if (exact)
    FilterLineByLine(block, output, counts);
  else
    FilterBySearching(block, output, counts);
}

namespace {

// Whether lines hold a lead byte of a character that folds into an operand, asked line after
// line: each lead byte is searched for forward only, so that a block costs one pass per byte.
class ForeignLeadBytes {
 public:
  ForeignLeadBytes(const std::string& leads, const char* end)
      : leads_(leads), end_(end), next_(leads.size(), nullptr) {}

  bool In(const char* begin, const char* lineEnd) {
    for (std::size_t i = 0; i < leads_.size(); ++i) {
      if (next_[i] == nullptr || next_[i] < begin) {
        const void* found = std::memchr(begin, leads_[i], static_cast<std::size_t>(end_ - begin));
        next_[i] = found != nullptr ? static_cast<const char*>(found) : end_;
      }
      if (next_[i] < lineEnd)
        return true;
    }
    return false;
  }

 private:
  const std::string& leads_;
  const char* end_;
  std::vector<const char*> next_;  // the next of each lead byte at or after a line asked
};

}  // namespace

void BlockFilter::FilterLineByLine(const Block& block, OutputPieces& output, RunCounts& counts) {
  // A row that can be searched for is still searched across the block, and confirmed on its
  // own only in the lines that hold a foreign lead byte; any other row in every line.
  for (const std::unique_ptr<Row>& row : rows_) {
    if (row && row->searcher != nullptr && !row->occurrencesKnown) {
      row->searcher->FindAll(block.Begin(), block.End(), row->occurrences,
                             FirstOfEachLine(lineEnd_));
      FindMoreNeedles(*row, block.Begin(), block.End());
      row->occurrencesKnown = true;
    }
  }
  const bool mayHoldForeign = !foreignLeadBytes_.empty() && block.NonAscii();
  ForeignLeadBytes foreign(foreignLeadBytes_, block.End());
  for (const char* at = block.Begin(); at < block.End();) {
    const Span line = block.LineFrom(at);
    const bool searchable = !mayHoldForeign || !foreign.In(line.begin, line.contentEnd);
    std::array<bool, 2> met{};
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      Row* row = rows_[i].get();
      if (row == nullptr || row->never)
        continue;
      met[i] = row->occurrencesKnown && searchable ? HitAmongOccurrences(*row, line)
                                                   : row->test->MetBy(Content(line));
    }
    if (fate_.Kept(met[0], met[1])) {
      block.WriteLine(line, terminator_, output);
      ++counts.kept;
    } else {
      ++counts.removed;
    }
    ++counts.examined;
    at = line.next;
  }
}

void BlockFilter::Forget(Row& row) {
  row.occurrences.clear();
  row.needleOf.clear();
  row.occurrencesKnown = false;
  row.nextOccurrence = 0;
  row.nextHitLine.reset();
}

// Whether the line meets the row's positive test, from the row's occurrences in the block;
// the lines are asked in order.
bool BlockFilter::HitAmongOccurrences(Row& row, const Span& line) {
  const std::vector<const char*>& occurrences = row.occurrences;
  std::size_t& next = row.nextOccurrence;
  while (next < occurrences.size() && occurrences[next] < line.begin)
    ++next;
  if (row.pattern != nullptr) {
    // A pattern may match the empty text at the end of the content: that position is the line's.
    for (std::size_t i = next; i < occurrences.size() && occurrences[i] <= line.contentEnd; ++i) {
      if (!row.exact)
        return row.pattern->MatchesSearchable(Content(line));
      if (static_cast<std::size_t>(line.contentEnd - occurrences[i]) >= NeedleSize(row, i))
        return true;
    }
    return false;
  }
  const std::size_t size = row.searcher->Size();
  if (row.equal) {
    return next < occurrences.size() && occurrences[next] == line.begin &&
           static_cast<std::size_t>(line.contentEnd - line.begin) == size;
  }
  for (std::size_t i = next; i < occurrences.size() && occurrences[i] < line.contentEnd; ++i)
    if (static_cast<std::size_t>(line.contentEnd - occurrences[i]) >= size)
      return true;
  return false;
}

// The first line at or after from that meets the row's positive test, from its occurrences.
bool BlockFilter::NextHitLine(Row& row, const Block& block, const char* from, Span& line) const {
  const ByteSearcher* searcher = row.searcher;
  for (; row.nextOccurrence < row.occurrences.size(); ++row.nextOccurrence) {
    const char* at = row.occurrences[row.nextOccurrence];
    assert(at >= block.Begin() && at < block.End());
    if (at < from)
      continue;
    const Span around = block.LineAround(from, at);
    if (around.begin > at)  // in a CR LF
      continue;
    if (row.pattern != nullptr && row.exact) {
      // Another needle's occurrence later in the line may fit where this one does not.
      if (NeedleSize(row, row.nextOccurrence) <= static_cast<std::size_t>(around.contentEnd - at)) {
        line = around;
        return true;
      }
      continue;
    }
    if (row.pattern != nullptr) {
      if (at <= around.contentEnd && row.pattern->MatchesSearchable(Content(around))) {
        line = around;
        return true;
      }
      from = around.next;
      continue;
    }
    if (row.equal) {
      // The first occurrence in a line is at its start if the line equals the operand.
      if (at == around.begin &&
          searcher->Equals(at, static_cast<std::size_t>(around.contentEnd - around.begin))) {
        line = around;
        return true;
      }
      from = around.next;
      continue;
    }
    if (searcher->Size() <= static_cast<std::size_t>(around.contentEnd - at)) {
      line = around;
      return true;
    }
    // This one runs past the line's end; a later one may lie in the next line.
  }
  return false;
}

void BlockFilter::FilterBySearching(const Block& block, OutputPieces& output, RunCounts& counts) {
  const bool keepWithoutHits = fate_.Kept(false, false);
  std::size_t found = 0;
  std::size_t foundKept = 0;
  for (const char* at = block.Begin();;) {
    const Span* earliest = nullptr;
    for (Row* row : searched_) {
      if (!row->nextHitLine || row->nextHitLine->begin < at) {
        Span line;
        row->nextHitLine.reset();
        if (NextHitLine(*row, block, at, line))
          row->nextHitLine = line;
      }
      if (row->nextHitLine && (earliest == nullptr || row->nextHitLine->begin < earliest->begin))
        earliest = &*row->nextHitLine;
    }
    if (earliest == nullptr) {
      if (keepWithoutHits)
        block.WriteLines(at, block.End(), terminator_, output);
      break;
    }
    const Span line = *earliest;
    // A searched row meets its test here exactly when its next line is this one; the other
    // row is tested inside the line.
    std::array<bool, 2> hits{};
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const Row* row = rows_[i].get();
      if (row == nullptr)
        continue;
      const bool searched = std::find(searched_.begin(), searched_.end(), row) != searched_.end();
      if (searched)
        hits[i] = row->nextHitLine && row->nextHitLine->begin == line.begin;
      else if (row->occurrencesKnown)
        hits[i] = HitAmongOccurrences(*rows_[i], line);
      else if (row->pattern != nullptr)  // the block holds no foreign lead byte
        hits[i] = row->pattern->MatchesSearchable(Content(line));
      else if (!row->never)
        hits[i] = row->test->MetBytewise(Content(line));
    }
    const bool keep = fate_.Kept(hits[0], hits[1]);
    if (keepWithoutHits)
      block.WriteLines(at, line.begin, terminator_, output);
    if (keep)
      block.WriteLine(line, terminator_, output);
    ++found;
    foundKept += keep ? 1 : 0;
    at = line.next;
  }
  const std::size_t lines = block.Lines();
  assert(found <= lines);
  const std::size_t kept = foundKept + (keepWithoutHits ? lines - found : 0);
  counts.examined += static_cast<std::int64_t>(lines);
  counts.kept += static_cast<std::int64_t>(kept);
  counts.removed += static_cast<std::int64_t>(lines - kept);
}

}  // namespace sievix::filter
