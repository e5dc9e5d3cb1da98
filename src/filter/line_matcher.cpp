#include "filter/line_matcher.h"

#include "filter/byte_search.h"
#include "filter/compared_text.h"

#include <cassert>
#include <cstring>
#include <optional>

namespace sievix::filter {

namespace {}  // namespace

// One condition row. Where bytes can be compared directly (or through the byte table) the row
// searches the whole block once and remembers where the next occurrence is, so lines before it
// cost nothing. Otherwise every line is prepared and compared in the straightforward way.
class LineMatcher::RowMatcher {
 public:
  RowMatcher(const ConditionRow& row, bool caseSensitive, const CaseFolding& folding)
      : operator_(row.conditionOperator), caseSensitive_(caseSensitive), folding_(folding) {
    PrepareForComparison(row.operand, caseSensitive, folding, operand_);
    operandIsValid_ = folding.Encoding() == TextEncoding::SingleByte || IsValidUtf8(operand_.bytes);
    const bool bytewise = folding.ComparesBytewise(row.operand, caseSensitive);
    // An operand that upper-cases to something outside ASCII is found only in lines that can.
    needsFoldOutsideAscii_ =
        folding.Encoding() == TextEncoding::Utf8 && folding.MayFoldOutsideAscii(operand_.bytes);
    if (bytewise) {
      searcher_.emplace(operand_.bytes, caseSensitive ? nullptr : &folding.ByteTable());
      if (!caseSensitive)
        foreignLeadBytes_ = folding.LeadBytesFoldingInto(operand_.bytes);
    }
  }

  // Positions remembered from the last block no longer hold.
  void StartBlock(const char* end) {
    blockEnd_ = end;
    nextOccurrence_ = nullptr;
    nextForeign_ = nullptr;
    lastLineBegin_ = nullptr;
  }

  bool Test(const char* begin, const char* end) {
    // The positions remembered hold only for lines of the block told, asked in order.
    assert(blockEnd_ != nullptr && begin <= end && end <= blockEnd_);
    assert(lastLineBegin_ == nullptr || lastLineBegin_ <= begin);
    lastLineBegin_ = begin;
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
    if (!Bytewise(begin, end)) {
      if (CannotHold(begin, end))
        return false;
      PrepareLine(begin, end);
      // A valid operand can only be found at whole characters; others need the check.
      return operandIsValid_ ? line_.bytes.find(operand_.bytes) != std::string::npos
                             : ContainsWholeCharacters(line_, operand_.bytes);
    }
    // The first occurrence at or after an earlier line's start is also the first one at or
    // after this line's start, unless it lies before it.
    if (nextOccurrence_ == nullptr || nextOccurrence_ < begin)
      nextOccurrence_ = searcher_->Find(begin, blockEnd_);
    // One that starts in the line but runs past its end does not count, and any later one
    // would run past it too.
    return nextOccurrence_ <= end &&
           static_cast<std::size_t>(end - nextOccurrence_) >= searcher_->Size();
  }

  bool Equals(const char* begin, const char* end) {
    if (!Bytewise(begin, end)) {
      if (CannotHold(begin, end))
        return false;
      PrepareLine(begin, end);
      return line_.bytes == operand_.bytes;
    }
    return searcher_->Equals(begin, static_cast<std::size_t>(end - begin));
  }

  // Whether bytes can be compared directly for this line: the operand allows it, and the line
  // holds no character outside ASCII that upper-cases into the operand (such as the dotless i
  // for an operand with an I). Where the next such lead byte lies is remembered like the next
  // occurrence, so each is searched for once per block.
  bool Bytewise(const char* begin, const char* end) {
    if (!searcher_)
      return false;
    if (foreignLeadBytes_.empty())
      return true;
    if (nextForeign_ == nullptr || nextForeign_ < begin) {
      nextForeign_ = blockEnd_;
      for (char lead : foreignLeadBytes_) {
        const void* found =
            std::memchr(begin, lead, static_cast<std::size_t>(nextForeign_ - begin));
        if (found != nullptr)
          nextForeign_ = static_cast<const char*>(found);
      }
    }
    return nextForeign_ >= end;
  }

  bool CannotHold(const char* begin, const char* end) const {
    return needsFoldOutsideAscii_ && !folding_.MayFoldOutsideAscii(std::string_view(
                                         begin, static_cast<std::size_t>(end - begin)));
  }

  // Upper-cases the line (unless case counts) into line_, with where its characters start when
  // the operand is not valid text and the search must check them.
  void PrepareLine(const char* begin, const char* end) {
    const std::string_view line(begin, static_cast<std::size_t>(end - begin));
    if (!operandIsValid_ || caseSensitive_) {
      PrepareForComparison(line, caseSensitive_, folding_, line_);
      return;
    }
    line_.bytes.clear();
    folding_.Fold(line, line_.bytes);
  }

  ConditionOperator operator_;
  bool caseSensitive_;
  const CaseFolding& folding_;
  ComparedText operand_;
  ComparedText line_;  // reused for every line that takes the straightforward way
  std::optional<ByteSearcher> searcher_;
  std::string foreignLeadBytes_;
  bool needsFoldOutsideAscii_ = false;
  bool operandIsValid_ = false;  // every byte of the operand belongs to a whole character
  const char* blockEnd_ = nullptr;
  const char* nextOccurrence_ = nullptr;  // the first occurrence at or after a line's start
  const char* nextForeign_ = nullptr;     // likewise for a lead byte of foreignLeadBytes_
  const char* lastLineBegin_ = nullptr;   // of the line asked last, for checking the order
};

LineMatcher::LineMatcher(const ConditionSet& conditions, const CaseFolding& folding)
    : useRow1_(!conditions.rows[1].operand.empty()), joiner_(conditions.joiner) {
  for (int i = 0; i < 2; ++i)
    rows_[i] = std::make_unique<RowMatcher>(conditions.rows[i], conditions.caseSensitive, folding);
}

LineMatcher::~LineMatcher() = default;

void LineMatcher::StartBlock(const char* end) {
  rows_[0]->StartBlock(end);
  if (useRow1_)
    rows_[1]->StartBlock(end);
}

bool LineMatcher::Keep(const char* lineBegin, const char* lineEnd) {
  const bool r0 = rows_[0]->Test(lineBegin, lineEnd);
  if (!useRow1_)
    return r0;
  return JoinRows(joiner_, r0, rows_[1]->Test(lineBegin, lineEnd));
}

}  // namespace sievix::filter
