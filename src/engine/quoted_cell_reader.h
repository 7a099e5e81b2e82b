// QuotedCellReader: the cells of a row of quoted cells (kQuotedCells,
// row_block.h) as their text. Such a row keeps each piece of its record as
// the file has it, trimmed; a cell that starts with a quote is unquoted
// when it is read, into the reader's own storage. Such a row is short (its
// text fits 8-bit cell ends, RowArena::appendQuotedPiecesRow), so that
// storage is the reader's own array and a read never fails.
//
// Thread safety: none; each reading thread has a reader of its own. A cell
// read stays valid until the reader reads the next one.
#ifndef TABULO_ENGINE_QUOTED_CELL_READER_H_
#define TABULO_ENGINE_QUOTED_CELL_READER_H_

#include <cstddef>
#include <cstdint>

#include "engine/quoted_cells.h"
#include "engine/row_block.h"

namespace tabulo {

class QuotedCellReader {
 public:
  QuotedCellReader() = default;
  QuotedCellReader(const QuotedCellReader&) = delete;
  QuotedCellReader& operator=(const QuotedCellReader&) = delete;

  // The text of field `field` of `row`, a row of quoted cells; empty when
  // the row has no such field. Followed by kUnquotedCellSlack readable
  // bytes, as a cell in a block is.
  ByteCell cell(RowView row, int32_t field) {
    const ByteCell piece = row.byteCell(field);
    if (piece.size == 0 || piece.units[0] != '"') return piece;
    return unquotedCellText(piece, room_);
  }

 private:
  unsigned char room_[kMaxByteEnd + kUnquotedCellSlack];
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_QUOTED_CELL_READER_H_
