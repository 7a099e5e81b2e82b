// The scan of find(): every row of the table through a RowFilter.
//
// A large table is scanned by several threads (up to four, as the
// processors and the table's size allow), which take pieces of the table in
// turn (a slower thread takes fewer), and the pieces' lists of row numbers
// are joined in order, so the result is the same as that of one ascending
// pass. The helper threads are always joined before the scan returns: no
// thread of the scan outlives it.
#ifndef TABULO_ENGINE_ROW_SCAN_H_
#define TABULO_ENGINE_ROW_SCAN_H_

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/number_columns.h"
#include "engine/row_filter.h"
#include "engine/table_store.h"

namespace tabulo {

// Replaces *accepted with the ascending numbers of the rows that `filter`
// accepts. Returns false, with *accepted empty, when *stopRequested became
// true during the scan. `columns`, when given, has the number columns that
// this scan fills (NumberColumns::prepareScan): each piece of rows is
// filled before the filter tests it. `helpers` (tests) caps the helper
// threads at that many instead of the processors less one.
bool collectAcceptedRows(const TableStore& table, const RowFilter& filter,
                         const std::atomic<bool>* stopRequested, std::vector<int32_t>* accepted,
                         const NumberColumns* columns = nullptr, int32_t helpers = 0);

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_SCAN_H_
