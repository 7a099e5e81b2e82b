// Arbitrary bytes as a table file: the engine's reading must agree with a
// simple line-by-line reference reader in every read access and in a browse
// of the whole table.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/table_engine.h"
#include "platform/code_page.h"
#include "platform/process.h"

namespace {

using tabulo::WideString;

using Row = std::vector<std::u16string>;

std::u16string units(const WideString& s) { return std::u16string(s.buffer(), s.length()); }

Row referenceRow(const std::string& bytes) {
  Row row;
  if (bytes.empty()) return row;
  size_t from = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\t') continue;
    const std::string piece = bytes.substr(from, i - from);
    std::u16string text(tabulo::platform::narrowToWide(piece.data(), piece.size(), nullptr, 0), u'\0');
    tabulo::platform::narrowToWide(piece.data(), piece.size(), text.data(), text.size());
    WideString cell(text.data(), static_cast<int32_t>(text.size()));
    cell.trim();
    row.push_back(units(cell));
    from = i + 1;
  }
  return row;
}

// The records of a marked file, read one character at a time as a
// spreadsheet writes them: a cell whose first character is a quote runs to
// the next quote that is not doubled ("" is one quote), and inside it a CR
// LF, LF, CR or TAB is one blank; the rest of the cell after the closing
// quote stands as it is. Outside quotes an LF ends the record (a CR right
// before it is dropped) and Ctrl-Z ends the text. Cells are not trimmed
// here; a record with no character at all has no cells.
template <typename Unit>
std::vector<std::vector<std::basic_string<Unit>>> referenceRecords(const std::basic_string<Unit>& text) {
  using Text = std::basic_string<Unit>;
  std::vector<std::vector<Text>> records;
  std::vector<Text> cells;
  Text cell;
  bool cellStart = true;
  bool inQuote = false;
  size_t characters = 0;  // of the record, its line end aside
  const auto endRecord = [&] {
    if (characters > 0) {
      cells.push_back(cell);
      records.push_back(cells);
    } else {
      records.emplace_back();
    }
    cells.clear();
    cell.clear();
    cellStart = true;
    characters = 0;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const Unit c = text[i];
    if (inQuote) {
      ++characters;
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell.push_back('"');
          ++i;
        } else {
          inQuote = false;
        }
      } else if (c == '\r' || c == '\n' || c == '\t') {
        cell.push_back(' ');
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        cell.push_back(c);
      }
      continue;
    }
    if (c == 0x1A) break;
    if (c == '\n') {
      if (i > 0 && text[i - 1] == '\r') {  // outside quotes: it went into the cell
        cell.pop_back();
        --characters;
      }
      endRecord();
      continue;
    }
    ++characters;
    if (c == '\t') {
      cells.push_back(cell);
      cell.clear();
      cellStart = true;
    } else if (c == '"' && cellStart) {
      inQuote = true;
      cellStart = false;
    } else {
      cellStart = false;
      cell.push_back(c);
    }
  }
  if (characters > 0) endRecord();
  return records;
}

Row trimmedRow(const std::vector<std::u16string>& cells) {
  Row row;
  for (const std::u16string& text : cells) {
    WideString cell(text.data(), static_cast<int32_t>(text.size()));
    cell.trim();
    row.push_back(units(cell));
  }
  return row;
}

// A file marked as UTF-16: pairs of bytes in the mark's order, an odd last
// byte dropped, records as above.
std::vector<Row> referenceUtf16Table(const std::string& bytes, bool bigEndian) {
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    text += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  std::vector<Row> lines;
  for (const auto& cells : referenceRecords(text)) lines.push_back(trimmedRow(cells));
  return lines;
}

// Narrow text with quoted cells (a file marked as UTF-8, from `start` on
// past its mark, or one without a mark whose first line is quoted): records
// as above, each cell's bytes then converted (as the narrow charset the
// fuzzer runs in, UTF-8).
std::vector<Row> referenceQuotedTable(const std::string& bytes, size_t start) {
  std::vector<Row> lines;
  for (const auto& cells : referenceRecords(bytes.substr(start))) {
    std::vector<std::u16string> wide;
    for (const std::string& piece : cells) {
      std::u16string text(tabulo::platform::narrowToWide(piece.data(), piece.size(), nullptr, 0), u'\0');
      tabulo::platform::narrowToWide(piece.data(), piece.size(), text.data(), text.size());
      wide.push_back(text);
    }
    lines.push_back(trimmedRow(wide));
  }
  return lines;
}

// Whether a file without a mark reads quoted cells: every cell of its first
// line begins with a quote, and after the closing quote (one not doubled)
// only blanks come before the TAB or the line's end (LF, Ctrl-Z, the end of
// the file).
bool firstLineQuoted(const std::string& text) {
  size_t i = 0;
  for (;;) {
    if (i >= text.size() || text[i] != '"') return false;
    ++i;
    for (;;) {
      const size_t quote = text.find('"', i);
      if (quote == std::string::npos) return false;
      i = quote + 1;
      if (i < text.size() && text[i] == '"') {
        ++i;
        continue;
      }
      break;
    }
    for (;; ++i) {
      if (i >= text.size() || text[i] == '\n' || text[i] == '\x1A') return true;
      if (text[i] == '\t') break;
      if (text[i] != ' ' && text[i] != '\r' && text[i] != '\v' && text[i] != '\f') return false;
    }
    ++i;
  }
}

// The whole table as the file rules define it: header, then rows.
std::vector<Row> referenceTable(std::string bytes) {
  if (bytes.compare(0, 2, "\xFF\xFE") == 0) return referenceUtf16Table(bytes, false);
  if (bytes.compare(0, 2, "\xFE\xFF") == 0) return referenceUtf16Table(bytes, true);
  // The reference reads narrow text as UTF-8, the charset a fuzzer runs in.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return referenceQuotedTable(bytes, 3);
  if (firstLineQuoted(bytes)) return referenceQuotedTable(bytes, 0);
  const size_t stop = bytes.find('\x1A');
  if (stop != std::string::npos) bytes.resize(stop);
  std::vector<Row> lines;
  if (bytes.empty()) return lines;
  size_t from = 0;
  while (from <= bytes.size()) {
    size_t end = bytes.find('\n', from);
    if (end == std::string::npos) {
      if (from < bytes.size()) lines.push_back(referenceRow(bytes.substr(from)));
      break;
    }
    size_t lineEnd = end;
    if (lineEnd > from && bytes[lineEnd - 1] == '\r') --lineEnd;
    lines.push_back(referenceRow(bytes.substr(from, lineEnd - from)));
    from = end + 1;
  }
  return lines;
}

void check(bool condition) {
  if (!condition) std::abort();
}


// Loads `bytes` as a table file and checks every read access and a browse
// of the whole table against the reference reader.
void checkLoad(const std::string& path, const std::string& bytes) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  tabulo::TableEngine engine;
  check(engine.load(WideString(path.c_str())) == 0);
  const std::vector<Row> lines = referenceTable(bytes);
  const Row header = lines.empty() ? Row() : lines[0];
  check(engine.fieldCount() == static_cast<int32_t>(header.size()));
  for (int32_t f = -1; f <= engine.fieldCount(); ++f) {
    const std::u16string want = f >= 0 && f < engine.fieldCount() ? header[f] : u"";
    check(units(engine.fieldNameAt(f)) == want);
  }
  const int32_t rows = lines.empty() ? 0 : static_cast<int32_t>(lines.size() - 1);
  check(engine.rowCount() == rows);
  std::u16string all;
  for (int32_t r = 0; r < rows; ++r) {
    const Row& row = lines[r + 1];
    for (int32_t f = -1; f <= static_cast<int32_t>(row.size()); ++f) {
      const std::u16string want = f >= 0 && f < static_cast<int32_t>(row.size()) ? row[f] : u"";
      check(units(engine.cellText(r, f)) == want);
    }
    if (r > 0) all.push_back(u'\n');
    for (size_t f = 0; f < header.size(); ++f) {
      if (f > 0) all.push_back(u'\t');
      if (f < row.size()) all += row[f];
    }
  }
  if (rows > 0) {
    WideString text;
    WideString count;
    count.format(u"%d", {rows});
    check(engine.browse(WideString(u"0"), count, WideString(), &text) == 0);
    check(units(text) == all);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static const std::string path =
      "/tmp/tabulo-fuzz-table-" + std::to_string(tabulo::platform::currentProcessId()) + ".tsv";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  checkLoad(path, bytes);
  // A few inputs that may quote cells (a mark, or a quote first) are also
  // read repeated as they stand, past the first two batches of a load
  // (256 KiB each): in such a file every batch after the first is cut
  // differently. One in 64 by length, as each such reading is slow.
  const bool mayQuote = size > 0 && (data[0] == 0xEF || data[0] == 0xFF || data[0] == 0xFE ||
                                     data[0] == '"');
  if (mayQuote && size % 64 == 5) {
    std::string repeated;
    while (repeated.size() < (size_t{5} << 17)) repeated += bytes;
    checkLoad(path, repeated);
  }
  return 0;
}
