// The stored form of one table row, and RowView, which reads it.
//
// A row is one block of bytes, laid out as
//
//   uint32 head | cellEnd[fieldCount] | text[] | pad to 4 bytes
//
// where head holds the field count and four flags, the text is the row's
// trimmed cells back to back (no separators), and cellEnd[i] is the end of
// cell i in units from the start of the text; cell i begins where cell i-1
// ends (cell 0 at 0).
//  - kByteText: every unit of the row is at most U+00FF, and the text holds
//    one byte per unit (the unit's value, i.e. Latin-1). Otherwise the text
//    is char16_t units. Both forms hold the same units; readers that look at
//    values (matching, output) handle both, through ByteCell and UnitCell.
//  - kByteEnds: the ends are 8-bit, in a row of byte text of at most 255
//    units (most rows of most tables: two bytes of every row's head and ends
//    are a byte of every cell);
//  - kWideEnds: the ends are 32-bit because the row's text is longer than
//    65535 units; otherwise they are 16-bit.
//  - kQuotedCells: a row of byte text that keeps some cells of its record
//    as the file has them, trimmed, quotes and all: a cell that starts with
//    a quote reads as that piece unquoted (quoted_cells.h), every other as
//    it stands. Readers take the cells of such a row through ByteCellReader
//    (byte_cell_reader.h).
// A short row of Latin-1 text thus costs one byte per character and one per cell,
// and the cells that a search reads lie in the few cache lines of one block.
// Blocks start 4-byte aligned.
#ifndef TABULO_ENGINE_ROW_BLOCK_H_
#define TABULO_ENGINE_ROW_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabulo {

inline constexpr uint32_t kWideEnds = 0x80000000u;
inline constexpr uint32_t kByteText = 0x40000000u;
inline constexpr uint32_t kByteEnds = 0x20000000u;
inline constexpr uint32_t kQuotedCells = 0x10000000u;
inline constexpr uint32_t kFieldCountMask = 0x0FFFFFFFu;
// The longest row text that 8-bit cell ends can describe.
inline constexpr uint32_t kMaxByteEnd = 0xFF;
// The longest row text that 16-bit cell ends can describe.
inline constexpr uint32_t kMaxNarrowEnd = 0xFFFF;

// The units of one stored cell, of either form: Unit is unsigned char for
// byte text, char16_t for unit text. A cheap value, valid as long as the
// block is; `units` may be null when size is 0.
template <typename Unit>
struct CellText {
  const Unit* units;
  size_t size;

  // The cell up to its first zero unit.
  CellText cutAtZero() const {
    size_t length = 0;
    while (length < size && units[length] != 0) ++length;
    return CellText{units, length};
  }
};
using ByteCell = CellText<unsigned char>;
using UnitCell = CellText<char16_t>;

// Read access to one stored row; a cheap value (one pointer), valid as long
// as the block is.
class RowView {
 public:
  explicit RowView(const unsigned char* block) : block_(block) {}

  int32_t fieldCount() const { return static_cast<int32_t>(head() & kFieldCountMask); }
  // Whether the text is stored one byte per unit (read it with byteCell).
  bool hasByteText() const { return (head() & kByteText) != 0; }
  // Whether the cells are kept quoted (kQuotedCells): byteCell() gives a
  // cell as stored, not its text.
  bool hasQuotedCells() const { return (head() & kQuotedCells) != 0; }

  // The text of field `field`; empty when the row has no such field.
  // REQUIRES: hasByteText() for byteCell, !hasByteText() for unitCell.
  ByteCell byteCell(int32_t field) const { return cellOf<unsigned char>(field); }
  UnitCell unitCell(int32_t field) const { return cellOf<char16_t>(field); }
  // The cell in the unit type of the row's form (Unit as in CellText).
  template <typename Unit>
  CellText<Unit> cell(int32_t field) const {
    return cellOf<Unit>(field);
  }

  // The length of field `field` in units, either form; 0 when absent.
  size_t cellLength(int32_t field) const {
    uint32_t begin;
    uint32_t end;
    return bounds(field, &begin, &end) != nullptr ? end - begin : 0;
  }

 private:
  template <typename T>
  static T load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  uint32_t head() const { return load<uint32_t>(block_); }

  // Sets the cell's unit range and returns the start of the text; null when
  // the row has no such field.
  const unsigned char* bounds(int32_t field, uint32_t* begin, uint32_t* end) const {
    const uint32_t head = this->head();
    const uint32_t count = head & kFieldCountMask;
    if (field < 0 || static_cast<uint32_t>(field) >= count) return nullptr;
    const unsigned char* ends = block_ + 4;
    *begin = 0;
    if ((head & kByteEnds) != 0) {
      *end = ends[field];
      if (field > 0) *begin = ends[field - 1];
      return ends + count;
    }
    if ((head & kWideEnds) == 0) {
      *end = load<uint16_t>(ends + 2 * static_cast<size_t>(field));
      if (field > 0) *begin = load<uint16_t>(ends + 2 * static_cast<size_t>(field - 1));
      return ends + 2 * static_cast<size_t>(count);
    }
    *end = load<uint32_t>(ends + 4 * static_cast<size_t>(field));
    if (field > 0) *begin = load<uint32_t>(ends + 4 * static_cast<size_t>(field - 1));
    return ends + 4 * static_cast<size_t>(count);
  }

  template <typename Unit>
  CellText<Unit> cellOf(int32_t field) const {
    uint32_t begin;
    uint32_t end;
    const unsigned char* text = bounds(field, &begin, &end);
    if (text == nullptr) return CellText<Unit>{nullptr, 0};
    return CellText<Unit>{reinterpret_cast<const Unit*>(text) + begin, end - begin};
  }

  const unsigned char* block_;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_BLOCK_H_
