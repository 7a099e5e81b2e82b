#include "engine/table_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine_test_fixture.h"
#include "platform/code_page.h"
#include "platform/helper_threads.h"

namespace tabulo {
namespace {

using testing::EngineFixture;
using testing::TempFile;
using testing::utf8;
using testing::w;

class TableEngineLoad : public EngineFixture {};

TEST_F(TableEngineLoad, ShapesOfTables) {
  struct Case {
    std::string bytes;
    std::vector<std::string> header;
    int32_t rows;
  };
  const std::vector<Case> cases = {
      {"", {}, 0},
      {"\n", {}, 0},
      {"\n\n", {}, 1},  // an empty header and one empty row
      {"   ", {""}, 0},  // a header of blanks: one field without a name
      {"Name\tPrice", {"Name", "Price"}, 0},
      {"Name\tPrice\n", {"Name", "Price"}, 0},
      {" Name \t\tPrice\t", {"Name", "", "Price", ""}, 0},
      {"A\n1\n2\n", {"A"}, 2},  // a final line end adds no row
      {"A\n1\n2", {"A"}, 2},
      {"A\n1\n2\n\n", {"A"}, 3},  // two line ends: one empty row at the end
      {"A\n\n\n1", {"A"}, 3},
      {"A\r\n1\r\n2\r\n", {"A"}, 2},
      {"A\n1\x1A" "2\n3\n", {"A"}, 1},
      {"Name\x1A\tPrice\n1\n", {"Name"}, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(load(c.bytes), 0) << c.bytes;
    EXPECT_EQ(header(), c.header) << c.bytes;
    EXPECT_EQ(engine_.rowCount(), c.rows) << c.bytes;
  }
}

TEST_F(TableEngineLoad, CellsAreTrimmedAndShortRowsReadEmpty) {
  ASSERT_EQ(load("Name\tPrice\tNote\n"
                 "Widget\n"
                 " a \t b \n"
                 "a\t\tb\n"
                 "x\ty\tz\textra\n"
                 "   \n"
                 "\"q,1\"\t'2'\r\n"),
            0);
  ASSERT_EQ(engine_.rowCount(), 6);
  EXPECT_EQ(row(0, 3), (std::vector<std::string>{"Widget", "", ""}));
  EXPECT_EQ(row(1, 3), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(row(2, 3), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(row(3, 4), (std::vector<std::string>{"x", "y", "z", "extra"}));
  EXPECT_EQ(row(4, 1), (std::vector<std::string>{""}));
  EXPECT_EQ(row(5, 2), (std::vector<std::string>{"\"q,1\"", "'2'"}));
  EXPECT_EQ(utf8(engine_.cellText(0, -1)), "");
  EXPECT_EQ(utf8(engine_.cellText(0, 99)), "");
  EXPECT_EQ(utf8(engine_.fieldNameAt(-1)), "");
  EXPECT_EQ(utf8(engine_.fieldNameAt(3)), "");
  // Fields beyond the header stay in the row but no window shows them.
  EXPECT_EQ(browse("3", "1"), "x\ty\tz");
}

TEST_F(TableEngineLoad, CrLfAndLfGiveTheSameTable) {
  const std::string lf = "Name\tPrice\nWidget\t1.5\n\nGadget \t 2\nlast";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_EQ(load(lf), 0);
  const std::string expected = browse("0", "100");
  ASSERT_EQ(load(crlf), 0);
  EXPECT_EQ(browse("0", "100"), expected);
  EXPECT_EQ(expected, "Widget\t1.5\n\t\nGadget\t2\nlast\t");
}

TEST_F(TableEngineLoad, LongLinesAreReadWhole) {
  const std::string longCell(2000, 'x');
  const std::string huge(3u << 20, 'y');  // longer than one read block
  const std::string wide(70000, 'z');     // more than 16-bit cell ends reach
  // The zero byte sends the wide row through the converter, not the ASCII
  // shortcut, whatever the code page.
  const std::string zero("x\0y", 3);
  ASSERT_EQ(load("A\tB\tC\n" + longCell + "\tend\n" + huge + "\n" + wide + "\t" + zero + "\t" +
                 wide + "!\n" + longCell),
            0);
  ASSERT_EQ(engine_.rowCount(), 4);
  EXPECT_EQ(utf8(engine_.cellText(0, 0)), longCell);
  EXPECT_EQ(utf8(engine_.cellText(0, 1)), "end");
  EXPECT_EQ(engine_.cellText(1, 0).length(), static_cast<int32_t>(huge.size()));
  EXPECT_EQ(row(2, 4), (std::vector<std::string>{wide, zero, wide + "!", ""}));
  EXPECT_EQ(utf8(engine_.cellText(3, 0)), longCell);
}

TEST_F(TableEngineLoad, NarrowTextIsConvertedLineByLine) {
  if (!platform::narrowIsUtf8()) GTEST_SKIP() << "the bytes below are UTF-8 text";
  // U+3000 is white space, U+00A0 is not; a bad byte becomes U+FFFD.
  ASSERT_EQ(load("Caf\xC3\xA9\tPrix\n"
                 "\xE3\x80\x80na\xC3\xAFve\xE3\x80\x80\t\xC2\xA0" "5\n"
                 "bad\xFF\tx\xF0\x9F\x98\x80y\n"),
            0);
  EXPECT_EQ(header(), (std::vector<std::string>{"Caf\xC3\xA9", "Prix"}));
  EXPECT_EQ(row(0, 2), (std::vector<std::string>{"na\xC3\xAFve", "\xC2\xA0" "5"}));
  EXPECT_EQ(row(1, 2), (std::vector<std::string>{"bad\xEF\xBF\xBD", "x\xF0\x9F\x98\x80y"}));
  EXPECT_EQ(engine_.cellText(1, 1).length(), 4);  // a surrogate pair is two units
}

// Found by fuzzing: a non-ASCII line longer than every line before it grows
// the conversion buffer, which must not leave the splitter reading the old
// one (the address sanitizer build catches it).
TEST_F(TableEngineLoad, ALongerNonAsciiLineAfterShortOnes) {
  std::string longLine;
  // U+6771 in UTF-8: the converter's path in every charset, as the file is
  // well-formed UTF-8 and reads so.
  for (int i = 0; i < 300; ++i) longLine += "\xE6\x9D\xB1";
  const std::string bytes = "H\tX\n\xE6\x9D\xB1\tb\n" + longLine + "\tz\n";
  ASSERT_EQ(load(bytes), 0);
  ASSERT_EQ(engine_.rowCount(), 2);
  EXPECT_EQ(engine_.cellText(1, 0).length(), 300);
  EXPECT_EQ(utf8(engine_.cellText(1, 1)), "z");
}

// A spreadsheet's "Unicode Text" export (UTF-16 LE with a mark and CR LF), the
// same in UTF-16 BE, and a UTF-8 file with a mark: the same table in every
// narrow charset, searchable by its field names.
TEST_F(TableEngineLoad, MarkedFilesLoadAsTheirMarkSays) {
  const std::string text =
      "Name\tCity\tNote\r\n"
      "Ren\xC3\xA9\tZ\xC3\xBCrich\t\r\n"
      "\xE6\x9D\xB1\xE4\xBA\xAC\tT\xC5\x8Dky\xC5\x8D\t\xE3\x80\x80" "capital\xE3\x80\x80\r\n"
      "\tBern\t\xF0\x9F\x98\x80\r\n"
      "\r\n"
      "  x  \r\n";
  const std::vector<std::string> files = {
      "\xFF\xFE" + testing::utf16Bytes(text, false),
      "\xFE\xFF" + testing::utf16Bytes(text, true),
      "\xEF\xBB\xBF" + text,
  };
  for (const std::string& bytes : files) {
    ASSERT_EQ(load(bytes), 0);
    EXPECT_EQ(header(), (std::vector<std::string>{"Name", "City", "Note"}));
    ASSERT_EQ(engine_.rowCount(), 5);
    EXPECT_EQ(row(0, 3), (std::vector<std::string>{"Ren\xC3\xA9", "Z\xC3\xBCrich", ""}));
    EXPECT_EQ(row(1, 3), (std::vector<std::string>{"\xE6\x9D\xB1\xE4\xBA\xAC", "T\xC5\x8Dky\xC5\x8D",
                                                   "capital"}));
    EXPECT_EQ(row(2, 3), (std::vector<std::string>{"", "Bern", "\xF0\x9F\x98\x80"}));
    EXPECT_EQ(browse("3", "1"), "\t\t");  // an empty line: no fields
    EXPECT_EQ(row(4, 1), (std::vector<std::string>{"x"}));
    EXPECT_EQ(pattern("name", "ren\xC3\xA9", "Exact", "false"), 0);
    EXPECT_EQ(pattern("City", "*\xC5\x8D*", "Partial", "false"), 0);
    engine_.find();
    EXPECT_EQ(foundNames(), "Ren\xC3\xA9\n\xE6\x9D\xB1\xE4\xBA\xAC");
  }
}

// A file without a mark reads in the narrow charset, every line alike: a
// byte that the charset reads as something other than itself reads so in
// all-ASCII lines too.
TEST_F(TableEngineLoad, UnmarkedFilesReadEveryLineInTheNarrowCharset) {
  struct Case {
    const char* charset;  // an iconv name or a Windows code page
    std::string bytes;
    std::vector<std::string> firstCells;
  };
  const std::vector<Case> cases = {
      // glibc's SHIFT_JIS reads 0x5C as the yen sign; あ is 82 A0.
      {"SHIFT_JIS", "Name\na\\b\na\\b\x82\xA0\n", {"a\xC2\xA5" "b", "a\xC2\xA5" "b\xE3\x81\x82"}},
      // Windows' 932 reads it as a backslash; 表 is 95 5C, ソ 83 5C.
      {"932", "Name\na\\b\n\x95\x5C\t\x83\x5C\n", {"a\\b", "\xE8\xA1\xA8"}},
      {"ISO-2022-JP", "Name\na\x1B$B$\"\x1B(Bb\n", {"a\xE3\x81\x82" "b"}},
      {"WINDOWS-1252", "Name\nx\x80\xE9\n", {"x\xE2\x82\xAC\xC3\xA9"}},
      {"1252", "Name\nx\x80\xE9\n", {"x\xE2\x82\xAC\xC3\xA9"}},
  };
  int tried = 0;
  for (const Case& c : cases) {
    if (!platform::useNarrowCharsetForTesting(c.charset)) continue;
    ++tried;
    const int32_t code = load(c.bytes);
    std::vector<std::string> firstCells;
    for (int32_t i = 0; i < engine_.rowCount(); ++i) firstCells.push_back(utf8(engine_.cellText(i, 0)));
    platform::useNarrowCharsetForTesting(nullptr);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(firstCells, c.firstCells) << c.charset;
  }
  EXPECT_GE(tried, 2);
}

// A file without a mark whose text is well-formed UTF-8, and not all ASCII,
// reads as UTF-8 in every charset. One that is not reads in the charset
// every line alike, also when its first non-ASCII lines were well-formed
// and the fault comes batches later, in either thread's share.
TEST_F(TableEngineLoad, UnmarkedUtf8ReadsAsTypedInEveryCharset) {
  std::string many;
  for (int row = 0; row < 150000; ++row) many += std::to_string(row) + "\tZo\xC3\xAB\n";
  int tried = 0;
  for (const char* charset : {"WINDOWS-1252", "1252", "CP932", "932"}) {
    if (!platform::useNarrowCharsetForTesting(charset)) continue;
    ++tried;
    const bool westernPage = charset[0] == 'W' || charset[0] == '1';
    ASSERT_EQ(load("Name\tCity\nZo\xC3\xAB Keel\t\xE6\x9D\xB1\xE4\xBA\xAC\n"), 0);
    EXPECT_EQ(row(0, 2), (std::vector<std::string>{"Zo\xC3\xAB Keel", "\xE6\x9D\xB1\xE4\xBA\xAC"}));
    ASSERT_EQ(load("Id\tName\n" + many), 0);
    EXPECT_EQ(row(149999, 2), (std::vector<std::string>{"149999", "Zo\xC3\xAB"}));
    // The same with one Latin-1 byte in its last line, or cut at its end.
    for (const std::string& end : {std::string("x\t\xE9\n"), std::string("x\t\xC3")}) {
      ASSERT_EQ(load("Id\tName\n" + many + end), 0);
      ASSERT_EQ(engine_.rowCount(), 150001);
      const std::string first = row(0, 2)[1];
      EXPECT_EQ(row(149999, 2)[1], first) << "one reading for every row";
      EXPECT_NE(first, "Zo\xC3\xAB");
      if (westernPage) {
        EXPECT_EQ(first, "Zo\xC3\x83\xC2\xAB");  // ZoÃ«
      }
    }
    platform::useNarrowCharsetForTesting(nullptr);
  }
  EXPECT_GE(tried, 2);
}

TEST_F(TableEngineLoad, ZeroUnitsAreStoredButComparedUpToTheFirst) {
  const char bytes[] = "Name\tNum\nab\0cd\t12\0" "5\n";
  ASSERT_EQ(load(std::string(bytes, sizeof bytes - 1)), 0);
  EXPECT_EQ(utf8(engine_.cellText(0, 0)), std::string("ab\0cd", 5));
  EXPECT_EQ(browse("0", "1"), std::string("ab\0cd\t12\0" "5", 10));
  EXPECT_EQ(pattern("Name", "AB", "Exact", "true"), 0);
  EXPECT_EQ(range("Num", "12", "12", "NUMRange", "true"), 0);
  engine_.find();
  EXPECT_EQ(engine_.found(), 1);
  EXPECT_TRUE(engine_.rowAccepted(0));
}

TEST_F(TableEngineLoad, MissingFileEmptiesTheEngine) {
  ASSERT_EQ(load("A\tB\n1\t2\n"), 0);
  ASSERT_EQ(engine_.rowCount(), 1);
  EXPECT_EQ(engine_.load(w("/nonexistent/dir/table.tsv")), 5);
  EXPECT_EQ(engine_.fieldCount(), 0);
  EXPECT_EQ(engine_.rowCount(), 0);
  EXPECT_EQ(engine_.load(WideString()), 5);
  TempFile directory("");
  EXPECT_EQ(engine_.load(w(std::filesystem::path(directory.path()).parent_path().string())), 5);
}

TEST_F(TableEngineLoad, ReloadAndUnloadDropCriteriaAndResultsButKeepTheRowLimit) {
  ASSERT_EQ(load("A\n1\n2\n"), 0);
  ASSERT_EQ(pattern("A", "1", "Exact", "true"), 0);
  engine_.find();
  ASSERT_EQ(engine_.found(), 1);
  engine_.maxRows(w("7"));

  ASSERT_EQ(load("B\nx\ny\nz\n"), 0);
  EXPECT_EQ(header(), std::vector<std::string>{"B"});
  EXPECT_TRUE(engine_.exclusiveCriteria().empty());
  EXPECT_EQ(engine_.found(), 0);
  EXPECT_EQ(engine_.rowLimit(), 7);
  engine_.find();
  EXPECT_EQ(engine_.found(), 3);  // the old criterion is gone

  ASSERT_EQ(pattern("B", "x", "Exact", "false"), 0);
  engine_.unload();
  EXPECT_EQ(engine_.fieldCount(), 0);
  EXPECT_EQ(engine_.rowCount(), 0);
  EXPECT_EQ(engine_.found(), 0);
  EXPECT_TRUE(engine_.nonExclusiveCriteria().empty());
  EXPECT_EQ(engine_.rowLimit(), 7);
}

// A load that replaces a table writes its rows into the memory of the
// table before: nothing of that table may show through, whatever the sizes.
TEST_F(TableEngineLoad, AReloadShowsNothingOfTheTableBefore) {
  struct Table {
    int rows;
    std::string filler;  // the middle cell, UTF-8
  };
  auto middle = [](const Table& table, int row) {
    std::string text;
    for (int k = row % 6; k > 0; --k) text += table.filler;
    return text;
  };
  // The cell as the loader reads those bytes in the narrow code page.
  auto readAs = [](const std::string& bytes) {
    std::u16string units(bytes.size(), u'\0');
    units.resize(platform::narrowToWide(bytes.data(), bytes.size(), units.data(), units.size()));
    return utf8(WideString(units.c_str()));
  };
  auto bytesOf = [&](const Table& table) {
    std::string bytes = "Id\tText\tEnd\n";
    for (int row = 0; row < table.rows; ++row) {
      bytes += std::to_string(row) + "\t" + middle(table, row) + "\t.\n";
    }
    return bytes;
  };
  const std::vector<Table> tables = {
      {60000, std::string(30, 'x')},  // several MB: arenas of several chunks' worth
      {60000, "short"},               // as many rows, far less text
      {90000, "\x80\xc5\x81"},         // above U+00FF in any code page: rows of UTF-16
      {60000, std::string(30, 'x')},
      {3, "tiny"},
  };
  for (const Table& table : tables) {
    ASSERT_EQ(load(bytesOf(table)), 0);
    ASSERT_EQ(engine_.rowCount(), table.rows);
    for (int row = 0; row < table.rows; ++row) {
      ASSERT_EQ(this->row(row, 4),
                (std::vector<std::string>{std::to_string(row), readAs(middle(table, row)), ".", ""}))
          << "row " << row << " of a table of " << table.rows;
    }
  }
}

// A reload reads into the batch storage that the loads before it left
// behind, of whatever form and size. Each table, loaded after all the others
// by one engine, must read exactly as a new engine reads it.
TEST_F(TableEngineLoad, ReloadsOfEveryFormReadAsAFirstLoad) {
  auto lines = [](int rows, const std::string& cell) {
    std::string bytes = "Id\tText\tEnd\n";
    for (int row = 0; row < rows; ++row) {
      bytes += std::to_string(row) + "\t" + (row % 3 == 0 ? cell : "") + "\t.\r\n";
    }
    return bytes;
  };
  auto utf16le = [](const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : testing::utf16(text)) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  };
  const std::vector<std::string> files = {
      lines(90000, "plain text of some length"),
      utf16le(lines(70000, "\xE2\x82\xAC and \xC3\xA9")),
      "\xEF\xBB\xBF" + lines(60000, "\"quoted\tcell\nover two lines\""),
      lines(3, std::string(3 << 20, 'y')),  // one batch grown past what a reload keeps
      lines(50000, "caf\xC3\xA9"),          // unmarked UTF-8
      lines(5, "tiny"),
      utf16le(lines(80000, "\"x\"\"y\"")),
      lines(90000, "plain text of some length"),
  };
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(load(files[i]), 0);
    TableEngine fresh;
    ASSERT_EQ(fresh.load(WideString(files_.back()->widePath().c_str())), 0);
    ASSERT_EQ(engine_.rowCount(), fresh.rowCount()) << "file " << i;
    ASSERT_EQ(engine_.fieldCount(), 3) << "file " << i;
    for (int32_t row = -1; row < engine_.rowCount(); ++row) {
      for (int32_t field = 0; field < 3; ++field) {
        const WideString cell = row < 0 ? engine_.fieldNameAt(field) : engine_.cellText(row, field);
        const WideString expected = row < 0 ? fresh.fieldNameAt(field) : fresh.cellText(row, field);
        ASSERT_EQ(utf8(cell), utf8(expected)) << "row " << row << " field " << field << " of file " << i;
      }
    }
  }
}

// The loading thread and its helpers share the batches unevenly and by how
// fast each goes: stretches of long, converted lines slow whichever thread
// parses them. Whatever the share and however many helpers, the rows must
// come out in file order.
TEST_F(TableEngineLoad, RowsKeepTheFileOrderWhicheverThreadParsedThem) {
  std::string bytes = "Id\tText\n";
  for (int row = 0; row < 400000; ++row) {
    const bool slow = (row / 20000) % 3 == 1;  // a stretch of long non-ASCII lines
    bytes += std::to_string(row) + "\t" + (slow ? std::string(40, '\xC5') : "x") + "\n";
  }
  for (const size_t helpers : {1, 2, 4, 4, 0}) {
    engine_.setHelperThreads(helpers);
    ASSERT_EQ(load(bytes), 0);
    ASSERT_EQ(engine_.rowCount(), 400000);
    for (int row = 0; row < 400000; ++row) {
      ASSERT_EQ(this->row(row, 1), std::vector<std::string>{std::to_string(row)}) << "row " << row;
    }
  }
}

// Helper threads that the system refuses: a load, a find and a window that
// get fewer helpers than they asked for, or none, give what they give with
// all of them, with a helper count that has the loading thread only read
// (four) and one that has it parse (two).
TEST_F(TableEngineLoad, FewerHelperThreadsThanAskedForGiveTheSameTable) {
  std::string bytes = "Id\tText\tPrice\n";
  for (int row = 0; row < 200000; ++row) {
    bytes += std::to_string(row) + "\t" + (row % 7 == 0 ? "\"q\tx\"" : "plain") + "\t" +
             std::to_string(row % 50) + "\n";
  }
  const std::string marked = "\xEF\xBB\xBF" + bytes;
  ASSERT_EQ(load(marked), 0);
  ASSERT_EQ(engine_.addRange(w("Price"), w("10"), w("20"), w("NUMRange"), w("true")), 0);
  ASSERT_EQ(engine_.find(), 0);
  const std::vector<int32_t> expectedFound = engine_.resultSet();
  WideString expectedWindow;
  ASSERT_EQ(engine_.browse(w("0"), w("200000"), w(""), &expectedWindow), 0);
  for (const size_t helpers : {4, 2}) {
    for (const int granted : {0, 1, 2}) {
      engine_.setHelperThreads(helpers);
      platform::refuseHelperRunsAfter(granted);
      const int32_t loaded = load(marked);
      ASSERT_EQ(engine_.addRange(w("Price"), w("10"), w("20"), w("NUMRange"), w("true")), 0);
      const int32_t found = engine_.find();
      WideString window;
      const int32_t browsed = engine_.browse(w("0"), w("200000"), w(""), &window);
      platform::refuseHelperRunsAfter(-1);
      ASSERT_EQ(loaded, 0);
      ASSERT_EQ(engine_.rowCount(), 200000) << helpers << " helpers, " << granted << " granted";
      ASSERT_EQ(found, 0);
      EXPECT_EQ(engine_.resultSet(), expectedFound) << helpers << " helpers, " << granted;
      ASSERT_EQ(browsed, 0);
      EXPECT_TRUE(window == expectedWindow) << helpers << " helpers, " << granted << " granted";
    }
  }
  engine_.setHelperThreads(0);
}

// Batches after the first are cut by the parity of their quotes. A quote
// inside a plain cell turns the count, so that the LFs behind an even
// number lie inside the quoted cells that follow: the batch is cut inside
// one, the parser finds it, and the file is read again with every quote
// walked. Every row reads as written (a line break in a cell reads as a
// blank), in UTF-8 and UTF-16.
TEST_F(TableEngineLoad, ACutInsideAQuotedCellIsFoundAndTheFileReadAgain) {
  std::string text = "Id\tNote\tText\r\n";
  const int rows = 60000;
  for (int row = 0; row < rows; ++row) {
    text += std::to_string(row) + (row % 5000 == 17 ? "\tab\"c" : "\tplain") + "\t\"x\r\ny\"\"\"\r\n";
  }
  for (const size_t helpers : {1, 3}) {
    engine_.setHelperThreads(helpers);
    for (const std::string& bytes :
         {"\xEF\xBB\xBF" + text, "\xFF\xFE" + testing::utf16Bytes(text, false)}) {
      ASSERT_EQ(load(bytes), 0);
      ASSERT_EQ(engine_.rowCount(), rows);
      for (int row = 0; row < rows; ++row) {
        ASSERT_EQ(this->row(row, 3), (std::vector<std::string>{std::to_string(row),
                                                                row % 5000 == 17 ? "ab\"c" : "plain",
                                                                "x y\""}))
            << "helpers " << helpers << " row " << row;
      }
    }
  }
}

// After a wrong cut, the next batch starts inside a quoted cell, and here
// no LF after it ends a record as the quotes are walked from there: the
// reading gives up as soon as the wrong cut is found, rather than read the
// rest of the file into that batch, and the file is read again.
TEST_F(TableEngineLoad, AfterAWrongCutTheReadingGivesUp) {
  std::string text = "A\tB\n";
  const int before = 70000;  // past the first two batches
  const int after = 60000;
  for (int row = 0; row < before; ++row) text += "\"p\"\t\"q\"\n";
  text += "ab\"c\t\"x\n\"\n";
  for (int row = 0; row < after; ++row) text += "\"x\t\"\t\"y\t\"\n";
  ASSERT_EQ(load("\xEF\xBB\xBF" + text), 0);
  ASSERT_EQ(engine_.rowCount(), before + 1 + after);
  EXPECT_EQ(row(before - 1, 2), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(row(before, 2), (std::vector<std::string>{"ab\"c", "x"}));
  EXPECT_EQ(row(before + after, 2), (std::vector<std::string>{"x", "y"}));
}

TEST_F(TableEngineLoad, StopRequestLeavesTheEngineEmpty) {
  std::string bytes = "Id\tName\n";
  for (int i = 0; i < 300000; ++i) bytes += std::to_string(i) + "\tname\n";  // several batches
  TempFile file(bytes);
  const std::atomic<bool> stop{true};
  EXPECT_EQ(engine_.load(WideString(file.widePath().c_str()), &stop), 0);
  EXPECT_EQ(engine_.fieldCount(), 0);
  EXPECT_EQ(engine_.rowCount(), 0);
}

}  // namespace
}  // namespace tabulo

namespace tabulo {
namespace {

// A table beyond what a row or the row count can hold fails as a whole; it
// is never stored cut. The limits are lowered here to keep the files small.
TEST(TableLoadLimits, ALoadBeyondTheLimitsFailsInsteadOfCutting) {
  struct Case {
    std::string bytes;
    LoadLimits limits;
    bool fits;
  };
  std::string manyRows = "H\n";
  for (int i = 0; i < 700000; ++i) manyRows += "x\n";  // more than one batch: two threads
  const std::vector<Case> cases = {
      {"H\nabcd\n", {4, 10}, true},
      {"H\nabcd\n", {3, 10}, false},
      {"Name\nab\n", {3, 10}, false},                                // the header line
      {std::string("\xFF\xFE" "H\0\n\0a\0b\0c\0d\0", 14), {3, 10}, false},  // four units
      {std::string("\xFF\xFE" "H\0\n\0a\0b\0c\0", 12), {3, 10}, true},
      {"H\n1\n2\n3\n", {10, 3}, true},
      {"H\n1\n2\n3\n", {10, 2}, false},
      {manyRows, {10, 700000}, true},
      {manyRows, {10, 699999}, false},
      // A line that takes the converter may be no longer than one conversion
      // takes; a line read without it is not concerned.
      {"H\na\xE2\x82\xAC\n", {10, 10, 4}, true},
      {"H\na\xE2\x82\xAC\n", {10, 10, 3}, false},
      {"H\nabcdef\n", {10, 10, 3}, true},
  };
  for (const Case& c : cases) {
    testing::TempFile file(c.bytes);
    const std::u16string path = file.widePath();
    platform::ReadFile reader;
    ASSERT_TRUE(reader.open(path.data(), path.size()));
    TableStore store;
    if (c.fits) {
      EXPECT_TRUE(readTable(&reader, &store, nullptr, c.limits)) << c.bytes.size();
    } else {
      EXPECT_THROW(readTable(&reader, &store, nullptr, c.limits), std::length_error)
          << c.bytes.size();
    }
  }
}

}  // namespace
}  // namespace tabulo
