// RowParser: turns lines of narrow bytes into stored rows.
//
// Each line is converted from the narrow charset to UTF-16 and cut into
// trimmed cells (line_cells.h); the arena keeps the row as bytes when every
// unit fits in one (row_block.h). A line of plain ASCII skips the converter,
// since each of its bytes is the code unit of the same value in every narrow
// charset, and goes straight into a row of bytes. So does, when the narrow
// charset is UTF-8, a line whose characters all lie below U+0100, decoded
// straight into bytes, and, in a single-byte charset, a line whose high
// bytes all read as themselves (latin1_line.h).
//
// Thread safety: none. Each loading thread has its own parser, which writes
// only into its own arena.
#ifndef TABULO_ENGINE_ROW_PARSER_H_
#define TABULO_ENGINE_ROW_PARSER_H_

#include <string_view>
#include <vector>

#include "engine/latin1_line.h"
#include "engine/line_batches.h"
#include "engine/row_arena.h"
#include "foundation/wide_string.h"

namespace tabulo {

class RowParser {
 public:
  // `arena` receives the rows; it must outlive the parser.
  explicit RowParser(RowArena* arena);
  RowParser(const RowParser&) = delete;
  RowParser& operator=(const RowParser&) = delete;

  // The trimmed field names of a header line.
  std::vector<WideString> parseHeader(std::string_view line);
  // Writes every line left in the batch as a row, appending the addresses of
  // the rows to *rows in order.
  void parseRows(LineBatch* batch, std::vector<const unsigned char*>* rows);

 private:
  // Converts the line into units_; returns the number of units.
  uint32_t convert(std::string_view line);

  RowArena* arena_;
  std::vector<char16_t> units_;  // only grows, to spare refills
  std::vector<CellBounds> cells_;
  std::vector<unsigned char> latin1_;  // a line read as Latin-1; only grows
  bool narrowIsUtf8_;                  // the narrow charset, as at construction
  SelfReadingBytes selfReading_;       // of that charset
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_PARSER_H_
