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
// KeptQuotedPieceCut cuts the quoted cells that read as the text between
// their quotes the same way and keeps the others as the record has them,
// which unquotedCellText reads the same way when they are read.
#ifndef TABULO_ENGINE_QUOTED_CELLS_H_
#define TABULO_ENGINE_QUOTED_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Whether bytes[from, to) hold a quote or a byte below 14 (TAB, LF and CR
// are): what a quoted cell's text may not hold to read as it stands. Groups
// of 16 bytes, with no branch on what they hold: reads up to 15 bytes past
// `to`.
#if defined(__GNUC__)
inline bool holdsQuoteOrControl(const unsigned char* bytes, uint32_t from, uint32_t to) {
  typedef unsigned char Lanes __attribute__((vector_size(16)));
  const Lanes lanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  Lanes found = {};
  for (uint32_t at = from; at < to; at += 16) {
    Lanes group;
    std::memcpy(&group, bytes + at, sizeof group);
    const uint32_t left = to - at;
    const auto live = static_cast<unsigned char>(left < 16 ? left : 16);
    found |= ((group == '"') | (group < 14)) & (lanes < live);
  }
  uint64_t words[2];
  std::memcpy(words, &found, sizeof words);
  return (words[0] | words[1]) != 0;
}
#else
inline bool holdsQuoteOrControl(const unsigned char* bytes, uint32_t from, uint32_t to) {
  for (uint32_t at = from; at < to; ++at) {
    if (bytes[at] == '"' || bytes[at] < 14) return true;
  }
  return false;
}
#endif

// Whether the quoted cell at bytes[begin, end), its opening quote first,
// reads as the text between its two quotes: its only other quote is its
// last byte, with no TAB, LF or CR inside. Reads up to 15 bytes past `end`.
inline bool readsBetweenItsQuotes(const unsigned char* bytes, uint32_t begin, uint32_t end) {
  return end - begin >= 2 && bytes[end - 1] == '"' &&
         !holdsQuoteOrControl(bytes, begin + 1, end - 1);
}

// unquoteRecord's reading for a record of bytes each the code unit of its value
// (ASCII or Latin-1 text without a zero byte), one piece between two TABs
// outside quoted cells at a time: the trimmed cell that the piece gives in
// the record's plain line, without writing that line. A quoted cell whose
// text needs no more than its two quotes dropped is cut where it stands;
// any other is unquoted in place, inside its own piece, so the bytes of
// the other pieces stay as they are. Bounds index the record's bytes.
class QuotedPieceCut {
 public:
  // REQUIRES: 15 bytes after the record may be read.
  explicit QuotedPieceCut(unsigned char* bytes) : bytes_(bytes) {}

  CellBounds operator()(uint32_t begin, uint32_t end) const {
    if (end == begin || bytes_[begin] != '"') return trimmedByteBounds(bytes_, begin, end);
    return quotedCell(begin, end);
  }

 private:
  CellBounds quotedCell(uint32_t begin, uint32_t end) const;

  unsigned char* bytes_;
};

// The same cut for a row that keeps the quoted cells it does not unquote
// (kQuotedCells, row_block.h): a quoted cell that reads as the text between
// its two quotes is cut there, and any other is kept trimmed, quotes and all,
// for its reader to unquote (unquotedCellText). A cell so kept is the only
// one of the row that starts with a quote. Reads only.
class KeptQuotedPieceCut {
 public:
  // REQUIRES: 15 bytes after the record may be read.
  explicit KeptQuotedPieceCut(const unsigned char* bytes) : bytes_(bytes) {}

  CellBounds operator()(uint32_t begin, uint32_t end) const {
    if (end == begin || bytes_[begin] != '"') return trimmedByteBounds(bytes_, begin, end);
    return readsBetweenItsQuotes(bytes_, begin, end) ? trimmedByteBounds(bytes_, begin + 1, end - 1)
                                                     : trimmedByteBounds(bytes_, begin, end);
  }

 private:
  const unsigned char* bytes_;
};

// The bytes a reader of a cell may find past its end (values of no
// meaning), as past a cell in a row block.
inline constexpr size_t kUnquotedCellSlack = RowArena::kCopySlack;

// The text of a quoted cell of a record of Latin-1 bytes that was kept
// trimmed, quotes and all (KeptQuotedPieceCut): the piece as QuotedPieceCut
// cuts it, unquoted into `room`. Trimming the piece before changes nothing,
// as long as a quote it holds stands at its start.
// REQUIRES: the piece starts with a quote; `room` holds piece.size +
// kUnquotedCellSlack bytes.
ByteCell unquotedCellText(ByteCell piece, unsigned char* room);

extern template size_t unquoteRecord<char>(const char*, size_t, size_t, std::vector<char>*);
extern template size_t unquoteRecord<char16_t>(const char16_t*, size_t, size_t,
                                               std::vector<char16_t>*);

}  // namespace tabulo

#endif  // TABULO_ENGINE_QUOTED_CELLS_H_
