#pragma once
// The line test of a whole run, prepared once: operands upper-cased once, and for the common
// cases a search over a block of many lines at a time instead of one search per line.

#include "filter/case_folding.h"
#include "filter/conditions.h"

#include <memory>
#include <string_view>

namespace sievix::filter {

class LineMatcher {
 public:
  LineMatcher(const ConditionSet& conditions, const CaseFolding& folding);
  ~LineMatcher();
  LineMatcher(const LineMatcher&) = delete;
  LineMatcher& operator=(const LineMatcher&) = delete;

  // The end of the bytes held: the lines asked from now on lie before it, in input order.
  // Called again whenever those bytes move or change.
  void StartBlock(const char* end);

  // Whether the line is kept: the same answer as TestLine.
  bool Keep(const char* lineBegin, const char* lineEnd);

 private:
  class RowMatcher;
  std::unique_ptr<RowMatcher> rows_[2];
  bool useRow1_;
  Joiner joiner_;
};

}  // namespace sievix::filter
