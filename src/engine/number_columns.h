// NumberColumns: the numbers that NUMRange criteria compare, read once per
// field and kept beside the rows.
//
// A column holds, for every row, the value readNumber gives for the row's
// cell in one field (cut at its first zero unit when the table holds zero
// units): exactly what a NUMRange test reads from that cell, so comparing
// the column's value with the bounds is that test. A repeated find then
// reads eight bytes a row, in order, instead of following a row pointer and
// reading text.
//
// Life of a column: a find asks for the columns of its NUMRange fields
// (prepareScan). A column that is missing is made then, and the scan fills
// it as it goes (fillRows, piece by piece, before it tests those rows). The
// column is kept when the scan ran over every row (finishScan(true)) and
// dropped otherwise. clear() drops every column; the engine calls it
// whenever its table changes.
//
// Memory: 8 bytes a row per column. All columns of one table together stay
// within a tenth of the bytes the table's rows take (TableStore::bytesHeld);
// to make room, the column used longest ago goes first. A column that
// alone would pass that, or whose memory the system refuses, is not made:
// its tests read the cells, as they always may.
//
// Thread safety: prepareScan, finishScan and clear belong to the engine's
// one caller. During a scan, threads may call fillRows on disjoint ranges
// of rows and read values at once.
#ifndef TABULO_ENGINE_NUMBER_COLUMNS_H_
#define TABULO_ENGINE_NUMBER_COLUMNS_H_

#include <cstdint>
#include <vector>

#include "engine/table_store.h"
#include "platform/large_block.h"

namespace tabulo {

class NumberColumns {
 public:
  // The share of the rows' bytes that all columns may take: 1/kBudgetShare.
  static constexpr size_t kBudgetShare = 10;

  NumberColumns() = default;
  NumberColumns(const NumberColumns&) = delete;
  NumberColumns& operator=(const NumberColumns&) = delete;

  // Makes sure that each field of `fields` has a column, kept or to be
  // filled by the coming scan of `table`, as far as the budget and memory
  // allow. `cutAtZero` as RowFilter's. Never throws.
  void prepareScan(const TableStore& table, const std::vector<int32_t>& fields, bool cutAtZero);
  // The values of `field`'s column, one per row; null when it has none.
  const double* values(int32_t field) const;
  // Fills the rows [begin, end) of every column that the scan fills.
  void fillRows(const TableStore& table, int32_t begin, int32_t end) const;
  // Keeps the columns the scan filled when `complete`, else drops them.
  void finishScan(bool complete);
  void clear() { columns_.clear(); }

  // The bytes the columns hold.
  size_t bytesHeld() const;

 private:
  struct Column {
    int32_t field;
    bool filling;       // made for the scan under way
    uint64_t lastUsed;  // the scan that last asked for it
    platform::LargeBlock block;
    double* values() const { return reinterpret_cast<double*>(block.data()); }
  };

  // Frees columns used longest ago until `bytes` more fit in `budget`;
  // false when they cannot.
  bool makeRoom(size_t bytes, size_t budget);

  std::vector<Column> columns_;
  uint64_t scans_ = 0;
  bool cutAtZero_ = false;  // of the scan under way
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_NUMBER_COLUMNS_H_
