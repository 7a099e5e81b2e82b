/*
 * Turns a search's criteria into the lists of tests that accepts() runs on a row. The constructor
 * makes each criterion a column test where columnFor finds a number column and a CellMatcher
 * otherwise, leaving out matchers whose answer is the same for every row. What remains is sorted
 * by cost, and which group of cell tests goes first is settled once for the whole scan.
 * numberRangeFields lists, without repeats, the fields worth a number column.
 */
#include "engine/row_filter.h"

#include <algorithm>

namespace tabulo {
namespace {

void sortCheapestFirst(std::vector<CellMatcher>* matchers) {
  std::stable_sort(matchers->begin(), matchers->end(),
                   [](const CellMatcher& a, const CellMatcher& b) { return a.cost() < b.cost(); });
}

// The column of a NUMRange criterion that accepts some numbers, or null.
const double* columnFor(const Criterion& criterion, const NumberColumns* columns) {
  if (columns == nullptr || criterion.matchType != MatchType::kNumberRange) return nullptr;
  // The negated form also catches a NaN bound; such a range, like a reversed one (5 to 3), is left
  // to CellMatcher.
  if (!(criterion.lowNumber <= criterion.highNumber)) return nullptr;
  return columns->values(criterion.fieldIndex);
}

}  // namespace

std::vector<int32_t> RowFilter::numberRangeFields(const std::vector<Criterion>& exclusive,
                                                  const std::vector<Criterion>& nonExclusive) {
  std::vector<int32_t> fields;
  for (const auto* group : {&exclusive, &nonExclusive}) {
    for (const Criterion& criterion : *group) {
      if (criterion.matchType != MatchType::kNumberRange) continue;
      if (std::find(fields.begin(), fields.end(), criterion.fieldIndex) == fields.end()) {
        fields.push_back(criterion.fieldIndex);
      }
    }
  }
  return fields;
}

RowFilter::RowFilter(const std::vector<Criterion>& exclusive,
                     const std::vector<Criterion>& nonExclusive, bool cutAtZero,
                     const NumberColumns* columns)
    : cutAtZero_(cutAtZero) {
  for (const Criterion& criterion : exclusive) {
    if (const double* values = columnFor(criterion, columns)) {
      requiredColumns_.push_back(
          ColumnTest{values, criterion.lowNumber, criterion.highNumber});
      continue;
    }
    CellMatcher matcher(criterion);
    if (matcher.acceptsNone()) acceptsNone_ = true;
    if (!matcher.acceptsAll()) required_.push_back(std::move(matcher));
  }
  bool anyAlternativeAcceptsAll = false;
  for (const Criterion& criterion : nonExclusive) {
    if (const double* values = columnFor(criterion, columns)) {
      alternativeColumns_.push_back(
          ColumnTest{values, criterion.lowNumber, criterion.highNumber});
      continue;
    }
    CellMatcher matcher(criterion);
    if (matcher.acceptsAll()) anyAlternativeAcceptsAll = true;
    if (!matcher.acceptsNone()) alternatives_.push_back(std::move(matcher));
  }
  if (anyAlternativeAcceptsAll) {
    // The group is satisfied by every row.
    alternatives_.clear();
    alternativeColumns_.clear();
  } else if (!nonExclusive.empty() && alternatives_.empty() && alternativeColumns_.empty()) {
    acceptsNone_ = true;  // every alternative rejects every row
  }
  // accepts() does not look at acceptsNone_, and with all four lists empty it returns true, so a
  // scan must ask acceptsNone() first.
  if (acceptsNone_) {
    required_.clear();
    alternatives_.clear();
    requiredColumns_.clear();
    alternativeColumns_.clear();
  }
  anyAlternative_ = !alternatives_.empty() || !alternativeColumns_.empty();
  sortCheapestFirst(&required_);
  sortCheapestFirst(&alternatives_);
  if (anyAlternative_ && !required_.empty()) {
    // After sorting, back() is the dearest alternative and front() the cheapest required test:
    // costs 1, 2 against 3, 5 put the alternatives first, 1, 3 against 3 do not. Testing empty()
    // first keeps back() off an empty list.
    alternativesFirst_ = alternatives_.empty() || alternatives_.back().cost() < required_.front().cost();
  }
}

}  // namespace tabulo
