// Cutting one table line into its trimmed cells.
//
// A line is split at every TAB; each piece is trimmed exactly as
// WideString::trim trims a text, but on bounds, without copying:
//  - leading white space (isTrimSpace) is skipped up to the first zero unit;
//  - then the run of white space before the first zero unit of the rest is
//    cut off together with everything after it; when that run is empty the
//    piece keeps its full length, a zero unit and what follows included.
// An empty line has no cells; a line of blanks has one empty cell.
#ifndef TABULO_ENGINE_LINE_CELLS_H_
#define TABULO_ENGINE_LINE_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/row_arena.h"
#include "platform/byte_positions.h"

namespace tabulo {

// The bytes after a line of bytes that its split may read; their values do
// not matter.
inline constexpr size_t kLineReadSlack = platform::kBytePositionsReadSlack;

// The trimmed bounds of bytes[begin, end), a piece without zero bytes of
// Latin-1 text: only ASCII blanks are trimmed (U+0085 and U+00A0 are not
// white space to the trim rule).
inline CellBounds trimmedByteBounds(const unsigned char* bytes, uint32_t begin, uint32_t end) {
  const auto blank = [](unsigned char byte) {
    return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
  };
  while (begin < end && blank(bytes[begin])) ++begin;
  while (end > begin && blank(bytes[end - 1])) --end;
  return CellBounds{begin, end};
}

// The trimmed bounds of units[begin, end).
CellBounds trimmedBounds(const char16_t* units, uint32_t begin, uint32_t end);

// Replaces *cells with the trimmed cells of a line of UTF-16 units. Returns
// whether the line holds a zero unit.
bool splitLineCells(const char16_t* units, uint32_t length, std::vector<CellBounds>* cells);

// The trimmed cells of a line of bytes, each the code unit of its value,
// whose TABs lie at tabs[0 .. tabCount), in increasing order.
void cellsFromTabs(const unsigned char* bytes, uint32_t length, const uint32_t* tabs,
                   uint32_t tabCount, std::vector<CellBounds>* cells);

// The same for a line of narrow bytes when every byte is in 0x01..0x7F (so
// each byte converts to the code unit of the same value); bounds are byte
// positions. Returns false, with *cells unspecified, for any other line.
// `tabs` is room that the split reuses from line to line.
// REQUIRES: kLineReadSlack bytes after the line may be read.
bool splitAsciiLineCells(const char* bytes, uint32_t length, std::vector<CellBounds>* cells,
                         std::vector<uint32_t>* tabs);

// The same for a line of Latin-1 bytes, each the code unit of its value
// (latin1_line.h). Returns false, with *cells unspecified, when the line
// holds a zero byte.
// REQUIRES: kLineReadSlack bytes after the line may be read.
bool splitLatin1LineCells(const unsigned char* bytes, uint32_t length,
                          std::vector<CellBounds>* cells, std::vector<uint32_t>* tabs);

}  // namespace tabulo

#endif  // TABULO_ENGINE_LINE_CELLS_H_
