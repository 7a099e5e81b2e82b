/*
 * Holds one array of doubles per field and moves each through a scan: prepareScan stamps the
 * columns already held and allocates missing ones, fillRows writes them, and finishScan keeps or
 * drops them. The filling flag separates new columns from finished ones, and cutAtZero_ carries
 * the setting from prepareScan to fillRows.
 */
#include "engine/number_columns.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/byte_cell_reader.h"
#include "foundation/text_rules.h"

namespace tabulo {
namespace {

template <typename Unit>
double cellNumber(CellText<Unit> cell, bool cutAtZero) {
  if (cutAtZero) cell = cell.cutAtZero();
  return readNumber(cell.units, cell.size);
}

}  // namespace

void NumberColumns::prepareScan(const TableStore& table, const std::vector<int32_t>& fields,
                                bool cutAtZero) {
  // Raised before any column is stamped, so that columns last used by earlier scans become
  // candidates for makeRoom.
  ++scans_;
  cutAtZero_ = cutAtZero;
  const size_t rows = static_cast<size_t>(table.rowCount());
  const size_t budget = table.bytesHeld() / kBudgetShare;
  for (const int32_t field : fields) {
    auto kept = std::find_if(columns_.begin(), columns_.end(),
                             [field](const Column& column) { return column.field == field; });
    if (kept != columns_.end()) {
      kept->lastUsed = scans_;
      continue;
    }
    const size_t bytes = rows * sizeof(double);
    // Without a column, values() returns null for the field.
    if (rows == 0 || !makeRoom(bytes, budget)) continue;
    try {
      Column column{field, true, scans_, platform::LargeBlock::allocate(bytes)};
      columns_.push_back(std::move(column));
    } catch (const std::bad_alloc&) {
      // The tests of this field read the cells instead.
    }
  }
}

bool NumberColumns::makeRoom(size_t bytes, size_t budget) {
  // Checked before anything is erased: a column that could never fit must not cost the others
  // their place.
  if (bytes > budget) return false;
  for (;;) {
    if (bytesHeld() + bytes <= budget) return true;
    // The oldest column that this scan does not use.
    auto oldest = columns_.end();
    for (auto it = columns_.begin(); it != columns_.end(); ++it) {
      if (it->lastUsed == scans_) continue;
      if (oldest == columns_.end() || it->lastUsed < oldest->lastUsed) oldest = it;
    }
    if (oldest == columns_.end()) return false;
    // Erasing invalidates iterators, so each pass searches anew. With a budget of 100, 80 held in
    // two columns of 40 and 40 wanted, one pass erases one.
    columns_.erase(oldest);
  }
}

const double* NumberColumns::values(int32_t field) const {
  for (const Column& column : columns_) {
    if (column.field == field) return column.values();
  }
  return nullptr;
}

void NumberColumns::fillRows(const TableStore& table, int32_t begin, int32_t end) const {
  for (const Column& column : columns_) {
    if (!column.filling) continue;
    double* values = column.values();
    // Local to the call, so threads filling other rows do not share it.
    ByteCellReader bytes;
    for (int32_t row = begin; row < end; ++row) {
      const RowView view = table.row(row);
      values[row] = view.hasByteText() ? cellNumber(bytes.cell(view, column.field), cutAtZero_)
                                       : cellNumber(view.unitCell(column.field), cutAtZero_);
    }
  }
}

void NumberColumns::finishScan(bool complete) {
  if (complete) {
    for (Column& column : columns_) column.filling = false;
    return;
  }
  // Columns kept from earlier scans already have filling false and stay.
  columns_.erase(std::remove_if(columns_.begin(), columns_.end(),
                                [](const Column& column) { return column.filling; }),
                 columns_.end());
}

size_t NumberColumns::bytesHeld() const {
  size_t bytes = 0;
  for (const Column& column : columns_) bytes += column.block.size();
  return bytes;
}

}  // namespace tabulo
