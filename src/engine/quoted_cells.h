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
// The result is a plain line of the same cells, TAB between them, that the
// row parser cuts and trims like any other; the cell text itself holds no
// TAB and no line end.
#ifndef TABULO_ENGINE_QUOTED_CELLS_H_
#define TABULO_ENGINE_QUOTED_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tabulo {

// Writes the plain line of `record` (without its line end) into *line,
// followed by `padding` elements of no meaning, and returns its length. A
// record that is not empty never gives an empty line: it has at least one
// cell, so `""` alone gives one blank, which trims to one empty cell.
template <typename Unit>
size_t unquoteRecord(const Unit* record, size_t length, size_t padding, std::vector<Unit>* line);

// The same reading for a record of bytes each the code unit of its value
// (ASCII or Latin-1 text), whose TABs outside quoted cells lie at tabs[0 ..
// tabCount): the record becomes its plain line in place, and tabs[] the
// TABs of that line. Returns the line's length.
// REQUIRES: 7 bytes after the record may be read.
uint32_t unquoteInPlace(unsigned char* bytes, uint32_t length, uint32_t* tabs,
                        uint32_t tabCount);
// The same for a record of units, each at most U+00FF, whose plain line
// goes to `bytes` as Latin-1 text.
// REQUIRES: 15 units after the record may be read, and length + 15 bytes
// written.
uint32_t narrowUnquoted(const char16_t* units, uint32_t length, uint32_t* tabs, uint32_t tabCount,
                        unsigned char* bytes);

extern template size_t unquoteRecord<char>(const char*, size_t, size_t, std::vector<char>*);
extern template size_t unquoteRecord<char16_t>(const char16_t*, size_t, size_t,
                                               std::vector<char16_t>*);

}  // namespace tabulo

#endif  // TABULO_ENGINE_QUOTED_CELLS_H_
