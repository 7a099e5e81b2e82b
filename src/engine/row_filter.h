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
    return row.hasByteText() ? acceptsCells<unsigned char>(row) : acceptsCells<char16_t>(row);
  }

 private:
  // accepts() for a row whose text is of Unit (row_block.h).
  template <typename Unit>
  bool acceptsCells(RowView row) const {
    for (const CellMatcher& matcher : required_) {
      if (!matcher.matches(cellOf<Unit>(row, matcher.fieldIndex()))) return false;
    }
    if (alternatives_.empty()) return true;
    for (const CellMatcher& matcher : alternatives_) {
      if (matcher.matches(cellOf<Unit>(row, matcher.fieldIndex()))) return true;
    }
    return false;
  }

  template <typename Unit>
  CellText<Unit> cellOf(RowView row, int32_t field) const {
    const CellText<Unit> cell = row.cell<Unit>(field);
    return cutAtZero_ ? cell.cutAtZero() : cell;
  }

  std::vector<CellMatcher> required_;      // every one must match
  std::vector<CellMatcher> alternatives_;  // one must match, unless empty
  bool cutAtZero_;
  bool acceptsNone_ = false;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_FILTER_H_
