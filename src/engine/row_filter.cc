#include "engine/row_filter.h"

#include <algorithm>

namespace tabulo {
namespace {

void sortCheapestFirst(std::vector<CellMatcher>* matchers) {
  std::stable_sort(matchers->begin(), matchers->end(),
                   [](const CellMatcher& a, const CellMatcher& b) { return a.cost() < b.cost(); });
}

}  // namespace

RowFilter::RowFilter(const std::vector<Criterion>& exclusive,
                     const std::vector<Criterion>& nonExclusive, bool cutAtZero)
    : cutAtZero_(cutAtZero) {
  for (const Criterion& criterion : exclusive) {
    CellMatcher matcher(criterion);
    if (matcher.acceptsNone()) acceptsNone_ = true;
    if (!matcher.acceptsAll()) required_.push_back(std::move(matcher));
  }
  bool anyAlternativeAcceptsAll = false;
  for (const Criterion& criterion : nonExclusive) {
    CellMatcher matcher(criterion);
    if (matcher.acceptsAll()) anyAlternativeAcceptsAll = true;
    if (!matcher.acceptsNone()) alternatives_.push_back(std::move(matcher));
  }
  if (anyAlternativeAcceptsAll) {
    alternatives_.clear();  // the group is satisfied by every row
  } else if (!nonExclusive.empty() && alternatives_.empty()) {
    acceptsNone_ = true;  // every alternative rejects every row
  }
  if (acceptsNone_) {
    required_.clear();
    alternatives_.clear();
  }
  sortCheapestFirst(&required_);
  sortCheapestFirst(&alternatives_);
}

}  // namespace tabulo
