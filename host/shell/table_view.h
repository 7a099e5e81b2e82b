// Aligned tables for a terminal.
//
// Rows come from the plugin as text: fields separated by TAB, rows by LF.
// On a terminal the shell shows them as columns under a header line; cells
// wider than a column are cut with an ellipsis, and columns whose cells are
// all numbers are right-aligned. Widths count terminal cells (East Asian wide
// characters take two, combining marks none).
#ifndef TABULO_HOST_SHELL_TABLE_VIEW_H_
#define TABULO_HOST_SHELL_TABLE_VIEW_H_

#include <string>
#include <vector>

#include "host/host_text.h"

namespace tabulo::shell {

using Row = std::vector<host::Text>;

// The rows of a row text; the empty text has none.
std::vector<Row> splitRows(const host::Text& text);

// The header and rows as aligned lines, each ending in LF, in the narrow
// charset. `totalWidth` is the terminal's width; columns shrink (to no less
// than a few cells) to fit it.
std::string renderTable(const Row& header, const std::vector<Row>& rows, int totalWidth);

// Terminal cells that a text takes.
int displayWidth(const host::Text& text);

// The text with every control character in a visible form, so that text
// from a table cannot move the cursor, recolour or erase the terminal: TAB,
// LF and CR as \t \n \r, the other C0 controls and DEL in caret form (ESC as
// ^[), C1 controls as \x80 to \x9F. With `keepLayout`, TAB and LF stay as
// they are (the row and field separators of a plain value).
host::Text visibleText(const host::Text& text, bool keepLayout = false);

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_TABLE_VIEW_H_
