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

Row referenceUnitRow(const std::u16string& line) {
  Row row;
  if (line.empty()) return row;
  size_t from = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != u'\t') continue;
    WideString cell(line.data() + from, static_cast<int32_t>(i - from));
    cell.trim();
    row.push_back(units(cell));
    from = i + 1;
  }
  return row;
}

// A file marked as UTF-16: pairs of bytes in the mark's order, an odd last
// byte dropped, U+001A ends the text, lines end at U+000A.
std::vector<Row> referenceUtf16Table(const std::string& bytes, bool bigEndian) {
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    const char16_t unit = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    if (unit == 0x1A) break;
    text += unit;
  }
  std::vector<Row> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find(u'\n', from);
    if (end == std::u16string::npos) end = text.size();
    size_t lineEnd = end;
    if (end < text.size() && lineEnd > from && text[lineEnd - 1] == u'\r') --lineEnd;
    lines.push_back(referenceUnitRow(text.substr(from, lineEnd - from)));
    from = end + 1;
  }
  return lines;
}

// The whole table as the file rules define it: header, then rows.
std::vector<Row> referenceTable(std::string bytes) {
  if (bytes.compare(0, 2, "\xFF\xFE") == 0) return referenceUtf16Table(bytes, false);
  if (bytes.compare(0, 2, "\xFE\xFF") == 0) return referenceUtf16Table(bytes, true);
  // The reference reads narrow text as UTF-8, the charset a fuzzer runs in.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static const std::string path =
      "/tmp/tabulo-fuzz-table-" + std::to_string(tabulo::platform::currentProcessId()) + ".tsv";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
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
  return 0;
}
