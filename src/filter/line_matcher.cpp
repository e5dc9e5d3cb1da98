#include "line_matcher.h"

namespace sievix::filter {

class LineMatcher::RowMatcher {
 public:
  RowMatcher(const ConditionRow& row, bool caseSensitive) : row_(row), caseSensitive_(caseSensitive) {}
  void StartBlock(const char*, const char*) {}
  bool Test(const char* begin, const char* end) {
    return TestRow(std::string_view(begin, static_cast<std::size_t>(end - begin)), row_,
                   caseSensitive_);
  }

 private:
  ConditionRow row_;
  bool caseSensitive_;
};

LineMatcher::LineMatcher(const ConditionSet& conditions, const CaseFolding&)
    : useRow1_(!conditions.rows[1].operand.empty()), joiner_(conditions.joiner) {
  for (int i = 0; i < 2; ++i)
    rows_[i] = std::make_unique<RowMatcher>(conditions.rows[i], conditions.caseSensitive);
}

LineMatcher::~LineMatcher() = default;

void LineMatcher::StartBlock(const char* begin, const char* end) {
  rows_[0]->StartBlock(begin, end);
  rows_[1]->StartBlock(begin, end);
}

bool LineMatcher::Keep(const char* lineBegin, const char* lineEnd) {
  const bool r0 = rows_[0]->Test(lineBegin, lineEnd);
  if (!useRow1_) return r0;
  const bool r1 = rows_[1]->Test(lineBegin, lineEnd);
  if (joiner_ == Joiner::JoinOr) return r0 || r1;
  if (joiner_ == Joiner::JoinAnd) return r0 && r1;
  return false;
}

}  // namespace sievix::filter
