#include "line_matcher.h"

#include <cstring>
#include <optional>

#include "byte_search.h"
#include "compared_text.h"

namespace sievix::filter {

namespace {

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    char32_t codePoint;
    const std::size_t length = DecodeUtf8(text, codePoint);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

// One condition row. Where bytes can be compared directly (or through the byte table) the row
// searches the whole block once and remembers where the next occurrence is, so lines before it
// cost nothing. Otherwise every line is prepared and compared in the straightforward way.
class LineMatcher::RowMatcher {
 public:
  RowMatcher(const ConditionRow& row, bool caseSensitive, const CaseFolding& folding)
      : operator_(row.conditionOperator), caseSensitive_(caseSensitive), folding_(folding) {
    PrepareForComparison(row.operand, caseSensitive, folding, operand_);
    const bool bytewise = caseSensitive ? folding.Encoding() == TextEncoding::SingleByte ||
                                              IsValidUtf8(row.operand)
                                        : folding.FoldsBytewise(row.operand);
    // An operand that upper-cases to something outside ASCII is found only in lines that can.
    needsFoldOutsideAscii_ = folding.Encoding() == TextEncoding::Utf8 &&
                             folding.MayFoldOutsideAscii(operand_.bytes);
    if (bytewise) {
      searcher_.emplace(operand_.bytes, caseSensitive ? nullptr : &folding.ByteTable());
      if (!caseSensitive) foreignLeadBytes_ = folding.LeadBytesFoldingInto(operand_.bytes);
    }
  }

  void StartBlock(const char* begin, const char* end) {
    searchedFrom_ = nullptr;
    blockEnd_ = end;
    // A character outside ASCII that upper-cases into the operand spoils byte-wise folding for
    // this block; such blocks take the straightforward way.
    blockIsBytewise_ = searcher_.has_value();
    for (char lead : foreignLeadBytes_)
      if (std::memchr(begin, lead, static_cast<std::size_t>(end - begin)) != nullptr)
        blockIsBytewise_ = false;
  }

  bool Test(const char* begin, const char* end) {
    switch (operator_) {
      case ConditionOperator::Contain:
        return Contains(begin, end);
      case ConditionOperator::DoNotContain:
        return !Contains(begin, end);
      case ConditionOperator::Equal:
        return Equals(begin, end);
      case ConditionOperator::DoNotEqual:
        return !Equals(begin, end);
      case ConditionOperator::NotChosen:
        break;
    }
    return false;
  }

 private:
  bool Contains(const char* begin, const char* end) {
    if (!blockIsBytewise_) {
      if (CannotHold(begin, end)) return false;
      PrepareLine(begin, end);
      return ContainsWholeCharacters(line_, operand_.bytes);
    }
    // The remembered occurrence holds for this line if none lies between where the search
    // started and this line's start.
    if (searchedFrom_ == nullptr || searchedFrom_ > begin || nextOccurrence_ < begin) {
      nextOccurrence_ = searcher_->Find(begin, blockEnd_);
      searchedFrom_ = begin;
    }
    // An occurrence that starts in the line but runs past its end: any later one would too.
    return nextOccurrence_ < end && nextOccurrence_ + searcher_->Size() <= end;
  }

  bool Equals(const char* begin, const char* end) {
    if (!blockIsBytewise_) {
      if (CannotHold(begin, end)) return false;
      PrepareLine(begin, end);
      return line_.bytes == operand_.bytes;
    }
    return searcher_->Equals(begin, static_cast<std::size_t>(end - begin));
  }

  bool CannotHold(const char* begin, const char* end) const {
    return needsFoldOutsideAscii_ &&
           !folding_.MayFoldOutsideAscii(
               std::string_view(begin, static_cast<std::size_t>(end - begin)));
  }

  void PrepareLine(const char* begin, const char* end) {
    PrepareForComparison(std::string_view(begin, static_cast<std::size_t>(end - begin)),
                         caseSensitive_, folding_, line_);
  }

  ConditionOperator operator_;
  bool caseSensitive_;
  const CaseFolding& folding_;
  ComparedText operand_;
  ComparedText line_;  // reused for every line that takes the straightforward way
  std::optional<ByteSearcher> searcher_;
  std::string foreignLeadBytes_;
  bool needsFoldOutsideAscii_ = false;
  bool blockIsBytewise_ = false;
  const char* blockEnd_ = nullptr;
  const char* searchedFrom_ = nullptr;
  const char* nextOccurrence_ = nullptr;
};

LineMatcher::LineMatcher(const ConditionSet& conditions, const CaseFolding& folding)
    : useRow1_(!conditions.rows[1].operand.empty()), joiner_(conditions.joiner) {
  for (int i = 0; i < 2; ++i)
    rows_[i] = std::make_unique<RowMatcher>(conditions.rows[i], conditions.caseSensitive, folding);
}

LineMatcher::~LineMatcher() = default;

void LineMatcher::StartBlock(const char* begin, const char* end) {
  rows_[0]->StartBlock(begin, end);
  if (useRow1_) rows_[1]->StartBlock(begin, end);
}

bool LineMatcher::Keep(const char* lineBegin, const char* lineEnd) {
  const bool r0 = rows_[0]->Test(lineBegin, lineEnd);
  if (!useRow1_) return r0;
  return JoinRows(joiner_, r0, rows_[1]->Test(lineBegin, lineEnd));
}

}  // namespace sievix::filter
