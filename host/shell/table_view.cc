/*
 * Turns tab-separated row text into aligned terminal columns. splitRows breaks text into cells,
 * and renderTable makes them visible, measures them, settles the column widths and only then
 * formats the lines. Text stays UTF-16 until a finished line is converted to UTF-8, so widths are
 * counted in terminal cells per code point, not in bytes or units. Measuring, cutting and padding
 * share the same cell count, which keeps the columns aligned.
 */
#include "host/shell/table_view.h"

#include <algorithm>

#include "host/utf8_text.h"

namespace tabulo::shell {

using host::Text;

namespace {

// Applied before the terminal width is considered, so a longer cell is cut even where there is
// room.
constexpr int kWidestColumn = 40;
constexpr int kNarrowestColumn = 6;
constexpr int kGap = 2;

int cellsOf(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
      (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x200B) {
    return 0;
  }
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
      (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD)) {
    return 2;
  }
  return 1;
}

// The code point at text[i]; advances i past it.
char32_t nextCodePoint(const Text& text, size_t& i) {
  const char16_t unit = text[i++];
  // A surrogate without its partner is returned as it is and counts as one character. D83D DE00
  // gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 &&
      text[i] <= 0xDFFF) {
    return 0x10000 + ((unit - 0xD800) << 10) + (text[i++] - 0xDC00);
  }
  return unit;
}

// The longest start of `text` that fits `width` cells, with an ellipsis
// when it had to be cut.
Text fitted(const Text& text, int width) {
  if (displayWidth(text) <= width) return text;
  Text out;
  int used = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t from = i;
    const int cells = cellsOf(nextCodePoint(text, i));
    // One cell is kept back for the ellipsis. A wide character that would need it is dropped
    // whole, so the result may be a cell short, which padded() fills. Combining marks add 0 and
    // stay with their base character.
    if (used + cells > width - 1) break;
    out.append(text, from, i - from);
    used += cells;
  }
  return out + u"\u2026";
}

// Takes an optional sign, digits and at most one point, with at least one digit: "-1.5" and ".5"
// pass, "-", "1.2.3" and "1,000" do not.
bool isNumber(const Text& cell) {
  size_t i = 0;
  if (i < cell.size() && (cell[i] == u'-' || cell[i] == u'+')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < cell.size(); ++i) {
    if (cell[i] >= u'0' && cell[i] <= u'9') {
      digits = true;
    } else if (cell[i] == u'.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

Text padded(const Text& text, int width, bool right) {
  const Text fill(static_cast<size_t>(std::max(0, width - displayWidth(text))), u' ');
  return right ? fill + text : text + fill;
}

}  // namespace

Text visibleText(const Text& text, bool keepLayout) {
  Text out;
  out.reserve(text.size());
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit != 0x7F && (unit < 0x80 || unit >= 0xA0)) {
      out += unit;
    } else if (keepLayout && (unit == u'\t' || unit == u'\n')) {
      out += unit;
    } else if (unit == u'\t') {
      out += u"\\t";
    } else if (unit == u'\n') {
      out += u"\\n";
    } else if (unit == u'\r') {
      out += u"\\r";
    } else if (unit < 0x20 || unit == 0x7F) {
      out += u'^';
      // Adding 0x40 gives the caret letter: ESC, 0x1B, becomes 0x5B, '['.
      out += static_cast<char16_t>(unit == 0x7F ? u'?' : unit + 0x40);
    } else {
      const char16_t* hex = u"0123456789ABCDEF";
      out += u"\\x";
      out += hex[unit >> 4];
      out += hex[unit & 0xF];
    }
  }
  return out;
}

int displayWidth(const Text& text) {
  int width = 0;
  for (size_t i = 0; i < text.size();) width += cellsOf(nextCodePoint(text, i));
  return width;
}

std::vector<Row> splitRows(const Text& text) {
  std::vector<Row> rows;
  for (const Text& line : host::splitText(text, u'\n')) {
    Row row = host::splitText(line, u'\t');
    if (row.empty()) row.emplace_back();  // an empty line is one empty cell
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string renderTable(const Row& rawHeader, const std::vector<Row>& rawRows, int totalWidth) {
  auto visibleRow = [](const Row& row) {
    Row out;
    out.reserve(row.size());
    for (const Text& cell : row) out.push_back(visibleText(cell));
    return out;
  };
  // Must come before measuring: ESC takes no cell itself but two as "^[", and a raw LF would split
  // the row.
  const Row header = visibleRow(rawHeader);
  std::vector<Row> rows;
  rows.reserve(rawRows.size());
  for (const Row& row : rawRows) rows.push_back(visibleRow(row));
  size_t columns = header.size();
  for (const Row& row : rows) columns = std::max(columns, row.size());
  // Below here columns - 1 and the widest element need at least one column.
  if (columns == 0) return std::string();
  std::vector<int> widths(columns, 0);
  std::vector<bool> numeric(columns, true);
  // Empty cells do not stop a column being numeric, so this keeps a column with no values at all
  // left-aligned.
  std::vector<bool> anyValue(columns, false);
  for (size_t c = 0; c < header.size(); ++c) widths[c] = displayWidth(header[c]);
  for (const Row& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], displayWidth(row[c]));
      if (!row[c].empty()) {
        anyValue[c] = true;
        if (!isNumber(row[c])) numeric[c] = false;
      }
    }
  }
  for (int& w : widths) w = std::min(w, kWidestColumn);
  // Shrink the widest columns until the table fits the terminal.
  auto total = [&] {
    int sum = kGap * static_cast<int>(columns - 1);
    for (int w : widths) sum += w;
    return sum;
  };
  // Takes one cell at a time from the widest column, the leftmost on a tie. Widths 40 and 5 with
  // the gap make 47; for 30, only the first shrinks, to 23. Once no column exceeds the minimum,
  // the table stays wider than asked.
  while (total() > totalWidth) {
    auto widest = std::max_element(widths.begin(), widths.end());
    if (*widest <= kNarrowestColumn) break;
    --*widest;
  }

  auto line = [&](const Row& row) {
    Text out;
    for (size_t c = 0; c < columns; ++c) {
      const Text cell = c < row.size() ? row[c] : Text();
      const bool right = numeric[c] && anyValue[c];
      out += padded(fitted(cell, widths[c]), widths[c], right);
      if (c + 1 < columns) out += Text(kGap, u' ');
    }
    while (!out.empty() && out.back() == u' ') out.pop_back();
    return host::toUtf8(out) + "\n";
  };

  std::string out;
  if (!header.empty()) {
    out += line(header);
    Row rule;
    for (int w : widths) rule.push_back(Text(static_cast<size_t>(w), u'-'));
    out += line(rule);
  }
  for (const Row& row : rows) out += line(row);
  return out;
}

}  // namespace tabulo::shell
