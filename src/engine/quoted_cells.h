// The cells of a marked file's record as the spreadsheet that wrote it
// meant them (quoted_cell_walk.h says where a record ends).
//
// A cell whose first character is a double quote is read up to its closing
// quote, each doubled quote inside standing for one; the characters after
// the closing quote up to the next TAB are kept as they stand. A quote
// anywhere else is an ordinary character. Rows hand their fields back
// separated by TABs and LFs, so inside a quoted cell each line break (CR LF,
// LF or CR) and each TAB becomes one blank.
//
// unquoteRecord writes the result as a plain line of the same cells, TAB
// between them, that the row parser cuts and trims like any other;
// QuotedPieceCut gives the same cells of a record of Latin-1 bytes without
// writing that line. Either way the cell text holds no TAB and no line end.
// unquotedCellText reads a cell of a row that keeps its pieces as the
// record has them (kQuotedCells, row_block.h) the same way.
#ifndef TABULO_ENGINE_QUOTED_CELLS_H_
#define TABULO_ENGINE_QUOTED_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/line_cells.h"
#include "engine/row_arena.h"
#include "engine/row_block.h"

namespace tabulo {

// Writes the plain line of `record` (without its line end) into *line,
// followed by `padding` elements of no meaning, and returns its length. A
// record that is not empty never gives an empty line: it has at least one
// cell, so `""` alone gives one blank, which trims to one empty cell.
template <typename Unit>
size_t unquoteRecord(const Unit* record, size_t length, size_t padding, std::vector<Unit>* line);

// The same reading for a record of bytes each the code unit of its value
// (ASCII or Latin-1 text without a zero byte), one piece between two TABs
// outside quoted cells at a time: the trimmed cell that the piece gives in
// the record's plain line, without writing that line. A quoted cell whose
// text needs no more than its two quotes dropped is cut where it stands;
// any other is unquoted in place, inside its own piece, so the bytes of
// the other pieces stay as they are. Bounds index the record's bytes.
class QuotedPieceCut {
 public:
  // REQUIRES: 7 bytes after the record may be read.
  explicit QuotedPieceCut(unsigned char* bytes) : bytes_(bytes) {}

  CellBounds operator()(uint32_t begin, uint32_t end) const {
    if (end == begin || bytes_[begin] != '"') return trimmedByteBounds(bytes_, begin, end);
    return quotedCell(begin, end);
  }

 private:
  CellBounds quotedCell(uint32_t begin, uint32_t end) const;

  unsigned char* bytes_;
};

// The bytes a reader of a cell may find past its end (values of no
// meaning), as past a cell in a row block.
inline constexpr size_t kUnquotedCellSlack = RowArena::kCopySlack;

// The text of a piece of a record of Latin-1 bytes that was kept trimmed,
// quotes and all: a piece that starts with a quote reads as QuotedPieceCut
// cuts it, unquoted into `room`; any other is `piece` itself. Trimming the
// piece before changes nothing, as long as a quote it holds stands at its
// start. `room` must hold piece.size + kUnquotedCellSlack bytes.
ByteCell unquotedCellText(ByteCell piece, unsigned char* room);

extern template size_t unquoteRecord<char>(const char*, size_t, size_t, std::vector<char>*);
extern template size_t unquoteRecord<char16_t>(const char16_t*, size_t, size_t,
                                               std::vector<char16_t>*);

}  // namespace tabulo

#endif  // TABULO_ENGINE_QUOTED_CELLS_H_
