// Rows are stored as bytes when every unit fits in one, as units otherwise
// (row_block.h). Random tables mixing both forms, with units from both sides
// of U+0100, trim spaces and zero units, must read back and search exactly
// as the reference rules say: cells as WideString::trim cuts the raw pieces,
// find as rowAccepted (criterionMatches on WideStrings) decides row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_test_fixture.h"
#include "engine/row_text.h"
#include "engine/table_loader.h"
#include "platform/code_page.h"

namespace tabulo {
namespace {

using testing::TempFile;
using testing::utf8;

constexpr int32_t kFields = 5;

// Pieces of cells: ASCII, Latin-1 (U+00A0 is no trim space, U+00FF folds to
// nothing), units above U+00FF (U+0178, whose low byte is 'x'; U+3000, a
// trim space), and the texts that numbers and patterns look for.
const std::vector<std::u16string> kAscii = {u"a", u"A", u"w", u"WAR", u"war", u"x", u" ",
                                            u"\v", u"1", u"0", u".", u"-", u"e", u"15.5",
                                            u"20", u"*", u"?"};
const std::vector<std::u16string> kLatin1 = {u"\u00e9", u"\u00c9", u"\u00ff", u"\u00a0",
                                             u"\u00b5", u"\u0080"};
const std::vector<std::u16string> kWide = {u"\u0178", u"\u20ac", u"\u3000", u"\u0100"};

// Text as the table file holds it: in the narrow charset the loader reads
// (UTF-8 on POSIX, the ANSI code page on Windows).
std::string narrowBytes(const std::u16string& text) {
  std::string bytes(platform::wideToNarrow(text.data(), text.size(), nullptr, 0), '\0');
  platform::wideToNarrow(text.data(), text.size(), bytes.data(), bytes.size());
  return bytes;
}

// What a piece reads back as after that: itself in UTF-8; in a code page,
// '?' for a character it lacks.
std::u16string readBack(const std::u16string& text) {
  const std::string bytes = narrowBytes(text);
  std::u16string units(platform::narrowToWide(bytes.data(), bytes.size(), nullptr, 0), u'\0');
  platform::narrowToWide(bytes.data(), bytes.size(), units.data(), units.size());
  return units;
}

struct RandomTable {
  std::string bytes;                              // the file, narrow charset
  std::vector<std::vector<std::u16string>> rows;  // raw pieces of each row
};

RandomTable makeTable(std::mt19937& random, int rows, bool zeroUnits) {
  auto pick = [&](const std::vector<std::u16string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  RandomTable table;
  table.bytes = "F0\tF1\tF2\tF3\tF4\n";
  for (int r = 0; r < rows; ++r) {
    // 0: ASCII only (the loader's shortcut), 1: up to U+00FF, 2: anything.
    const int form = below(3);
    std::vector<std::u16string> pieces(below(7) == 0 ? below(kFields + 3) : kFields);
    for (std::u16string& piece : pieces) {
      // Mostly short cells, now and then one of several groups of 16 units.
      for (int k = below(9) == 0 ? 10 + below(30) : below(5); k > 0; --k) {
        const int kind = below(10);
        if (zeroUnits && kind == 0) {
          piece.push_back(u'\0');
        } else if (form >= 1 && kind <= 2) {
          piece += pick(kLatin1);
        } else if (form == 2 && kind == 3) {
          piece += pick(kWide);
        } else {
          piece += pick(kAscii);
        }
      }
    }
    for (std::u16string& piece : pieces) piece = readBack(piece);
    std::u16string line;
    for (size_t i = 0; i < pieces.size(); ++i) line += (i > 0 ? u"\t" : u"") + pieces[i];
    table.bytes += narrowBytes(line) + "\n";
    // An empty line is a row without cells.
    if (line.empty()) pieces.clear();
    table.rows.push_back(pieces);
  }
  return table;
}

// Loads `bytes` as a table file into *store, as the engine does.
bool readTableBytes(const std::string& bytes, TableStore* store) {
  TempFile file(bytes);
  platform::ReadFile read;
  const std::u16string path = file.widePath();
  return read.open(path.data(), path.size()) && readTable(&read, store);
}

std::u16string trimmedCell(const std::vector<std::u16string>& pieces, int32_t field) {
  if (field >= static_cast<int32_t>(pieces.size())) return u"";
  WideString cell(pieces[field].data(), static_cast<int32_t>(pieces[field].size()));
  cell.trim();
  return std::u16string(cell.buffer(), cell.length());
}

TEST(RowForms, MixedTablesReadBackAsTheirLines) {
  std::mt19937 random(7001);
  for (const bool zeroUnits : {false, true}) {
    const RandomTable table = makeTable(random, 3000, zeroUnits);
    TableStore store;
    ASSERT_TRUE(readTableBytes(table.bytes, &store));
    ASSERT_EQ(store.rowCount(), static_cast<int32_t>(table.rows.size()));
    int32_t byteRows = 0;
    std::u16string expectedText;
    for (int32_t r = 0; r < store.rowCount(); ++r) {
      const RowView row = store.row(r);
      const auto& pieces = table.rows[r];
      ASSERT_EQ(row.fieldCount(), static_cast<int32_t>(pieces.size())) << r;
      byteRows += row.hasByteText() ? 1 : 0;
      if (r > 0) expectedText += u'\n';
      for (int32_t f = 0; f < kFields + 3; ++f) {
        const std::u16string cell = trimmedCell(pieces, f);
        ASSERT_EQ(utf8(writeCellText(row, f)), utf8(cell)) << "row " << r << " field " << f;
        if (f < kFields) expectedText += (f > 0 ? u"\t" : u"") + cell;
      }
      // Bytes exactly when every stored unit fits in one.
      bool stored = true;
      for (int32_t f = 0; f < row.fieldCount(); ++f) {
        for (const char16_t unit : trimmedCell(pieces, f)) stored = stored && unit <= 0xFF;
      }
      ASSERT_EQ(row.hasByteText(), stored) << r;
    }
    EXPECT_GT(byteRows, store.rowCount() / 3);
    EXPECT_LT(byteRows, store.rowCount());
    EXPECT_EQ(store.containsZeroUnit(), zeroUnits);

    // The whole table as one browse window, every field in header order.
    std::vector<int32_t> fields;
    for (int32_t f = 0; f < kFields; ++f) fields.push_back(f);
    const WideString text = writeRowText(store, nullptr, 0, store.rowCount() - 1, fields);
    EXPECT_TRUE(std::u16string(text.buffer(), text.length()) == expectedText);
  }
}

TEST(RowForms, FindAgreesWithTheReferenceOnMixedTables) {
  std::mt19937 random(7002);
  const std::vector<std::u16string> patternPieces = {u"*",  u"?",      u"a",      u"A",
                                                     u"WAR", u"\u00e9", u"\u00c9", u"\u0178",
                                                     u"x",  u"\u00ff", u"1",      u""};
  const std::vector<std::u16string> bounds = {u"",  u"0",      u"10",     u"15.5",   u"-1",
                                              u"a", u"\u00e9", u"\u0178", u"WAR",    u"x"};
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  auto wide = [](const std::u16string& text) {
    return WideString(text.data(), static_cast<int32_t>(text.size()));
  };
  for (const bool zeroUnits : {false, true}) {
    const RandomTable table = makeTable(random, 1500, zeroUnits);
    TempFile file(table.bytes);
    TableEngine engine;
    ASSERT_EQ(engine.load(WideString(file.widePath().c_str())), 0);
    int32_t nonEmptyResults = 0;
    for (int search = 0; search < 150; ++search) {
      engine.reset();
      for (int c = 1 + below(3); c > 0; --c) {
        const WideString field = wide(u"F" + std::u16string(1, static_cast<char16_t>(u'0' + below(kFields))));
        const WideString exclusive = wide(below(2) == 0 ? u"true" : u"false");
        const int type = below(4);
        if (type < 2) {
          std::u16string pattern;
          for (int k = below(4); k > 0; --k) pattern += patternPieces[below(patternPieces.size())];
          ASSERT_EQ(engine.addPattern(field, wide(pattern), wide(type == 0 ? u"Exact" : u"Partial"),
                                      exclusive),
                    0);
        } else {
          ASSERT_EQ(engine.addRange(field, wide(bounds[below(bounds.size())]),
                                    wide(bounds[below(bounds.size())]),
                                    wide(type == 2 ? u"TXTRange" : u"NUMRange"), exclusive),
                    0);
        }
      }
      ASSERT_EQ(engine.find(), 0);
      std::vector<int32_t> expected;
      for (int32_t row = 0; row < engine.rowCount(); ++row) {
        if (engine.rowAccepted(row)) expected.push_back(row);
      }
      ASSERT_EQ(engine.resultSet(), expected) << "search " << search;
      nonEmptyResults += expected.empty() || expected.size() == table.rows.size() ? 0 : 1;
    }
    EXPECT_GT(nonEmptyResults, 20);  // the searches did tell rows apart
  }
}

}  // namespace
}  // namespace tabulo

namespace tabulo {
namespace {

// A large window is written by several threads in stretches; it must be
// the same text as the windows of one thread, cut anywhere, joined by LF:
// every form of row, a selection with repeats and absent fields, windows of
// result rows as well as of the table itself, with two threads and four.
TEST(RowForms, LargeWindowsReadAsSmallOnesJoined) {
  std::mt19937 random(7003);
  const RandomTable table = makeTable(random, 200000, /*zeroUnits=*/false);
  TableStore store;
  ASSERT_TRUE(readTableBytes(table.bytes, &store));
  std::vector<int32_t> everyOther;
  for (int32_t r = 1; r < store.rowCount(); r += 2) everyOther.push_back(r);
  const std::vector<std::vector<int32_t>> selections = {{0, 1, 2, 3, 4}, {4, 0, 0, kFields + 1, 2}};
  struct Window {
    const int32_t* rowNumbers;
    int32_t first;
    int32_t last;
  };
  const std::vector<Window> windows = {{nullptr, 0, store.rowCount() - 1},
                                       {nullptr, 12345, 12345 + 65536},
                                       {everyOther.data(), 3, static_cast<int32_t>(everyOther.size()) - 2}};
  for (const std::vector<int32_t>& fields : selections) {
    for (const Window& w : windows) {
      std::u16string joined;
      for (int32_t from = w.first; from <= w.last; from += 997) {
        const int32_t to = std::min(w.last, from + 996);
        const WideString piece = writeRowText(store, w.rowNumbers, from, to, fields);
        if (from > w.first) joined += u'\n';
        joined.append(piece.buffer(), piece.length());
      }
      for (const int32_t helpers : {1, 3}) {
        const WideString whole =
            writeRowText(store, w.rowNumbers, w.first, w.last, fields, helpers);
        ASSERT_EQ(whole.length(), static_cast<int32_t>(joined.size())) << w.first << ".." << w.last;
        ASSERT_TRUE(std::u16string(whole.buffer(), whole.length()) == joined)
            << w.first << ".." << w.last << " helpers " << helpers;
      }
    }
  }
}

// The ends of a row take 8, 16 or 32 bits by the length of its text and
// its form; every cell must read back at each side of every switch.
TEST(RowForms, CellEndsOfEveryWidthReadBack) {
  RowArena arena;
  for (const char16_t unit : {u'a', u'\u00E9', u'\u20AC'}) {
    for (const uint32_t total : {0u, 1u, 254u, 255u, 256u, 257u, 65534u, 65535u, 65536u, 65537u}) {
      // Three cells: a long one, a one-unit one and the rest.
      const uint32_t first = total / 2;
      const uint32_t second = total > first ? 1 : 0;
      std::u16string line(total + RowArena::kReadSlack, unit);
      const CellBounds cells[] = {{0, first}, {first, first + second}, {first + second, total}};
      const RowView row(arena.appendRow(line.data(), cells, 3, false));
      ASSERT_EQ(row.fieldCount(), 3);
      ASSERT_EQ(row.hasByteText(), unit <= 0xFF || total == 0);  // no unit: bytes
      for (int32_t f = 0; f < 3; ++f) {
        ASSERT_EQ(row.cellLength(f), cells[f].end - cells[f].begin)
            << "unit " << static_cast<int>(unit) << " total " << total << " field " << f;
        const std::u16string expected(cells[f].end - cells[f].begin, unit);
        ASSERT_EQ(utf8(writeCellText(row, f)), utf8(expected)) << "total " << total << " field " << f;
      }
      ASSERT_EQ(row.cellLength(3), 0u);
    }
  }
}

}  // namespace
}  // namespace tabulo
