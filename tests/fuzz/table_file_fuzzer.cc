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

// The whole table as the file rules define it: header, then rows.
std::vector<Row> referenceTable(std::string bytes) {
  if (tabulo::platform::narrowIsUtf8() && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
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
