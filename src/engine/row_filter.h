// RowFilter: the criteria of one search, compiled for a scan of the table.
//
// A row is accepted when it satisfies every exclusive criterion and, if there
// are any non-exclusive criteria, at least one of them. Tests have no side
// effects, so the filter is free to try them in any order: within each group
// it tries the cheapest first, and it decides up front what needs no per-row
// test (a group member that accepts everything or nothing).
//
// A NUMRange criterion whose field has a number column (number_columns.h)
// is a column test: it compares the row's value in the column, read once
// per field, instead of reading the cell. Column tests come before every
// test of a cell, so a row that they reject is never read.
//
// Thread safety: immutable after construction; any number of threads may
// call accepts() at once.
#ifndef TABULO_ENGINE_ROW_FILTER_H_
#define TABULO_ENGINE_ROW_FILTER_H_

#include <vector>

#include "engine/byte_cell_reader.h"
#include "engine/cell_matcher.h"
#include "engine/criterion.h"
#include "engine/number_columns.h"
#include "engine/table_store.h"

namespace tabulo {

class RowFilter {
 public:
  // `cutAtZero`: the table holds zero units (TableStore::containsZeroUnit).
  // `columns`, when given, are read by the column tests and must outlive
  // the filter.
  RowFilter(const std::vector<Criterion>& exclusive, const std::vector<Criterion>& nonExclusive,
            bool cutAtZero, const NumberColumns* columns = nullptr);

  // The fields whose NUMRange tests a number column would serve.
  static std::vector<int32_t> numberRangeFields(const std::vector<Criterion>& exclusive,
                                                const std::vector<Criterion>& nonExclusive);

  // True when no row can be accepted, whatever it holds.
  bool acceptsNone() const { return acceptsNone_; }
  // True when every row is accepted, whatever it holds.
  bool acceptsAll() const {
    return !acceptsNone_ && required_.empty() && requiredColumns_.empty() && !anyAlternative_;
  }

  // Whether row number `index`, whose block is `row`, is accepted.
  bool accepts(int32_t index, RowView row) const {
    return requiredColumnsAccept(index) && acceptsCells(index, row);
  }

  // The two halves of accepts(), for a scan that reads the cells of only
  // the rows that pass the exclusive column tests.
  bool hasRequiredColumnTests() const { return !requiredColumns_.empty(); }
  bool requiredColumnsAccept(int32_t index) const {
    for (const ColumnTest& test : requiredColumns_) {
      if (!test.accepts(index)) return false;
    }
    return true;
  }
  bool acceptsCells(int32_t index, RowView row) const {
    return row.hasByteText() ? acceptsCells<unsigned char>(index, row)
                             : acceptsCells<char16_t>(index, row);
  }

 private:
  // A NUMRange test on a number column.
  struct ColumnTest {
    const double* values;
    double low;
    double high;
    bool accepts(int32_t index) const {
      const double x = values[index];
      return x >= low && x <= high;
    }
  };

  // The tests after the exclusive column tests, for a row whose text is of
  // Unit (row_block.h).
  template <typename Unit>
  bool acceptsCells(int32_t index, RowView row) const {
    ByteCellReader bytes;  // reads the cells of a row of byte text
    // Either group may go first: tests have no side effects.
    if (alternativesFirst_ && !anyAlternativeAccepts<Unit>(index, row, &bytes)) return false;
    for (const CellMatcher& matcher : required_) {
      if (!matcher.matches(cellOf<Unit>(row, matcher.fieldIndex(), &bytes))) return false;
    }
    return alternativesFirst_ || !anyAlternative_ ||
           anyAlternativeAccepts<Unit>(index, row, &bytes);
  }

  template <typename Unit>
  bool anyAlternativeAccepts(int32_t index, RowView row, ByteCellReader* bytes) const {
    for (const ColumnTest& test : alternativeColumns_) {
      if (test.accepts(index)) return true;
    }
    for (const CellMatcher& matcher : alternatives_) {
      if (matcher.matches(cellOf<Unit>(row, matcher.fieldIndex(), bytes))) return true;
    }
    return false;
  }

  template <typename Unit>
  CellText<Unit> cellOf(RowView row, int32_t field, ByteCellReader* bytes) const {
    CellText<Unit> cell;
    if constexpr (sizeof(Unit) == 1) {
      cell = bytes->cell(row, field);
    } else {
      cell = row.cell<Unit>(field);
    }
    return cutAtZero_ ? cell.cutAtZero() : cell;
  }

  std::vector<CellMatcher> required_;      // every one must match
  std::vector<CellMatcher> alternatives_;  // one of these or of alternativeColumns_ must match
  std::vector<ColumnTest> requiredColumns_;     // every one must pass
  std::vector<ColumnTest> alternativeColumns_;
  bool anyAlternative_ = false;  // alternatives_ or alternativeColumns_ is not empty
  // The alternatives are tried before required_: each is cheaper than the
  // cheapest test of required_.
  bool alternativesFirst_ = false;
  bool cutAtZero_;
  bool acceptsNone_ = false;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_FILTER_H_
