// The texts that results, browse and fields hand back.
//
// Row text: one line per row, lines separated by a single LF (none after the
// last), fields within a line in the order of the selection, separated by a
// single TAB; cells are written as stored, and a field that a short row
// lacks is written as an empty text. Header text: the field names joined by
// TAB. Each text is sized first and then filled, in one allocation.
#ifndef TABULO_ENGINE_ROW_TEXT_H_
#define TABULO_ENGINE_ROW_TEXT_H_

#include <cstdint>
#include <vector>

#include "engine/table_store.h"
#include "foundation/wide_string.h"

namespace tabulo {

// The header indices that a field list selects: all of them, in order, when
// the trimmed list is empty; otherwise, for each comma-separated name in
// turn (trimmed), every header index whose name equals it regardless of the
// case of A-Z. Unknown names add nothing; repeated names add again.
std::vector<int32_t> selectFields(const TableStore& table, const WideString& fieldList);

// The row text of the window of positions first..last (inclusive). Position
// p is row rowNumbers[p], or row p itself when rowNumbers is null.
// REQUIRES: 0 <= first <= last, and every addressed row exists.
// A window whose text would pass the longest string the platform can hold
// (2^31 - 1 units) ends with the last row that still fits. A large window
// is written by up to four threads, as the processors allow; `helperCap`
// (tests), when positive, caps the helper threads at that many instead.
WideString writeRowText(const TableStore& table, const int32_t* rowNumbers, int32_t first,
                        int32_t last, const std::vector<int32_t>& fields,
                        int32_t helperCap = 0);

// The text of one cell, in units whatever the row's stored form; empty when
// the row has no such field.
WideString writeCellText(RowView row, int32_t field);

// The field names joined by TAB; empty when the table has no fields.
WideString writeHeaderText(const TableStore& table);

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_TEXT_H_
