// ByteCellReader: the cells of a row of byte text (row_block.h) as their
// text. A row of quoted cells (kQuotedCells) keeps each piece of its record
// as the file has it, trimmed; a cell of such a row that starts with a
// quote is unquoted when it is read, into the reader's own storage. Every
// other cell is read where it is stored. A row of quoted cells is short (its
// text fits 8-bit cell ends, RowArena::appendQuotedPiecesRow), so that
// storage is the reader's own array and a read never fails.
//
// Thread safety: none; each reading thread has a reader of its own. A cell
// read stays valid until the reader reads the next one.
#ifndef TABULO_ENGINE_BYTE_CELL_READER_H_
#define TABULO_ENGINE_BYTE_CELL_READER_H_

#include <cstddef>
#include <cstdint>

#include "engine/quoted_cells.h"
#include "engine/row_block.h"

namespace tabulo {

class ByteCellReader {
 public:
  ByteCellReader() = default;
  ByteCellReader(const ByteCellReader&) = delete;
  ByteCellReader& operator=(const ByteCellReader&) = delete;

  // The text of field `field` of `row`, a row of byte text; empty when the
  // row has no such field. Followed by kUnquotedCellSlack readable bytes,
  // as a cell in a block is.
  ByteCell cell(RowView row, int32_t field) {
    const ByteCell piece = row.byteCell(field);
    // The row's flag last: most cells that start with a quote are quoted.
    if (piece.size == 0 || piece.units[0] != '"' || !row.hasQuotedCells()) return piece;
    return unquotedCellText(piece, room_);
  }

 private:
  unsigned char room_[kMaxByteEnd + kUnquotedCellSlack];
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_BYTE_CELL_READER_H_
