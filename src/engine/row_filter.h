// RowFilter: the criteria of one search, compiled for a scan of the table.
//
// A row is accepted when it satisfies every exclusive criterion and, if there
// are any non-exclusive criteria, at least one of them. Tests have no side
// effects, so the filter is free to try them in any order: within each group
// it tries the cheapest first, and it decides up front what needs no per-row
// test (a group member that accepts everything or nothing).
//
// Thread safety: immutable after construction; any number of threads may
// call accepts() at once.
#ifndef TABULO_ENGINE_ROW_FILTER_H_
#define TABULO_ENGINE_ROW_FILTER_H_

#include <vector>

#include "engine/cell_matcher.h"
#include "engine/criterion.h"
#include "engine/table_store.h"

namespace tabulo {

class RowFilter {
 public:
  // `cutAtZero`: the table holds zero units (TableStore::containsZeroUnit).
  RowFilter(const std::vector<Criterion>& exclusive, const std::vector<Criterion>& nonExclusive,
            bool cutAtZero);

  // True when no row can be accepted, whatever it holds.
  bool acceptsNone() const { return acceptsNone_; }
  // True when every row is accepted, whatever it holds.
  bool acceptsAll() const { return !acceptsNone_ && required_.empty() && alternatives_.empty(); }

  bool accepts(RowView row) const {
    for (const CellMatcher& matcher : required_) {
      if (!matcher.matches(cellOf(row, matcher.fieldIndex()))) return false;
    }
    if (alternatives_.empty()) return true;
    for (const CellMatcher& matcher : alternatives_) {
      if (matcher.matches(cellOf(row, matcher.fieldIndex()))) return true;
    }
    return false;
  }

 private:
  std::u16string_view cellOf(RowView row, int32_t field) const {
    std::u16string_view cell = row.cell(field);
    if (cutAtZero_) cell = cell.substr(0, cell.find(u'\0'));
    return cell;
  }

  std::vector<CellMatcher> required_;      // every one must match
  std::vector<CellMatcher> alternatives_;  // one must match, unless empty
  bool cutAtZero_;
  bool acceptsNone_ = false;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_FILTER_H_
