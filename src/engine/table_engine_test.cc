#include "engine/table_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/engine_test_fixture.h"

namespace tabulo {
namespace {

using testing::EngineFixture;
using testing::TempFile;
using testing::utf8;
using testing::w;

// --- Criteria --------------------------------------------------------------

class TableEngineCriteria : public EngineFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(load("Name\tPRICE\tName\tGenre\n"
                   "alpha\t10\tfirst\tFantasy\n"
                   "beta\t15.5\tsecond\thistory\n"
                   "gamma\t20\tthird\tfantasy\n"
                   "delta\t9.99\tfourth\tcrime\n"
                   "epsilon\tn/a\tfifth\n"),
              0);
  }
};

TEST_F(TableEngineCriteria, FieldLookupAndErrorCodes) {
  EXPECT_EQ(range("price", "10", "20", "NUMRange", "true"), 0);
  EXPECT_EQ(range(" Price\t", "10", "20", "NUMRange", "true"), 0);
  EXPECT_EQ(engine_.exclusiveCriteria().back().fieldIndex, 1);
  EXPECT_EQ(pattern("NAME", "x", "Exact", "true"), 0);
  EXPECT_EQ(engine_.exclusiveCriteria().back().fieldIndex, 0);  // the first of two

  EXPECT_EQ(pattern("Cost", "x", "Exact", "true"), 2);
  EXPECT_EQ(pattern("Cost", "x", "Fuzzy", "true"), 2);  // the field is checked first
  EXPECT_EQ(pattern("Name", "x", "Fuzzy", "true"), 3);
  EXPECT_EQ(pattern("Name", "x", "TXTRange", "true"), 3);
  EXPECT_EQ(range("Name", "a", "b", "Exact", "true"), 3);
  EXPECT_EQ(range("", "a", "b", "TXTRange", "true"), 2);
  EXPECT_EQ(engine_.exclusiveCriteria().size(), 3u);  // failures add nothing
  EXPECT_TRUE(engine_.nonExclusiveCriteria().empty());

  engine_.unload();
  EXPECT_EQ(pattern("Name", "x", "Exact", "true"), 2);  // no table loaded
}

TEST_F(TableEngineCriteria, ExclusiveAndAlternativeCriteriaCombine) {
  engine_.find();
  EXPECT_EQ(engine_.found(), 5);  // no criteria: every row

  ASSERT_EQ(pattern("Genre", "fantasy", "exact", "FALSE"), 0);
  engine_.find();
  EXPECT_EQ(foundNames(), "alpha\ngamma");  // one alternative acts as a filter

  ASSERT_EQ(pattern("Genre", "HISTORY", "Exact", "yes"), 0);
  engine_.find();
  EXPECT_EQ(foundNames(), "alpha\nbeta\ngamma");  // either alternative

  ASSERT_EQ(range("Price", "10", "16", "NUMRange", " true "), 0);
  engine_.find();
  EXPECT_EQ(foundNames(), "alpha\nbeta");  // the exclusive one and an alternative
  EXPECT_EQ(engine_.exclusiveCriteria().size(), 1u);
  EXPECT_EQ(engine_.nonExclusiveCriteria().size(), 2u);

  engine_.find();
  EXPECT_EQ(foundNames(), "alpha\nbeta");  // find keeps its criteria

  ASSERT_EQ(engine_.reset(), 0);
  EXPECT_EQ(engine_.found(), 0);
  engine_.find();
  EXPECT_EQ(engine_.found(), 5);
}

TEST_F(TableEngineCriteria, ShortRowsReadEmptyCells) {
  ASSERT_EQ(range("Genre", "", "", "TXTRange", "true"), 0);
  engine_.find();
  EXPECT_EQ(foundNames(), "epsilon");
  ASSERT_EQ(engine_.reset(), 0);
  ASSERT_EQ(range("Price", "0", "5", "NUMRange", "true"), 0);  // n/a counts as 0
  engine_.find();
  EXPECT_EQ(foundNames(), "epsilon");
}

TEST_F(TableEngineCriteria, AddingACriterionLeavesTheResultSetAlone) {
  engine_.find();
  ASSERT_EQ(engine_.found(), 5);
  ASSERT_EQ(pattern("Name", "a*", "Partial", "true"), 0);
  EXPECT_EQ(engine_.found(), 5);
  engine_.find();
  EXPECT_EQ(engine_.found(), 1);
}

// find may take every shortcut it likes and use several threads on a large
// table; it must still accept exactly the rows that rowAccepted accepts,
// with one helper thread and with three.
TEST(TableEngineFind, AgreesWithRowAcceptedOnALargeTable) {
  std::string bytes = "Id\tTitle\tPrice\tGenre\n";
  const char* titles[] = {"War and Peace", "the  WARden", "Peace", "wa r", "Swarm", ""};
  const char* prices[] = {"10", "15.5", "20", "20.01", "abc", "", "9.99", "1e1"};
  const char* genres[] = {"Fantasy", "history", "HISTORY ", "crime", "fantasy\tx"};
  for (int i = 0; i < 200003; ++i) {
    bytes += std::to_string(i) + "\t" + titles[i % 6] + "\t" + prices[(i / 6) % 8] + "\t" +
             genres[(i / 48) % 5] + "\n";
  }
  TempFile file(bytes);  // about 6 MB: several batches, parsed by several threads
  for (const size_t helpers : {1, 4}) {
    TableEngine engine;
    engine.setHelperThreads(helpers);
    ASSERT_EQ(engine.load(WideString(file.widePath().c_str())), 0);
    ASSERT_EQ(engine.rowCount(), 200003);
    for (int32_t row = 0; row < engine.rowCount(); ++row) {
      ASSERT_EQ(utf8(engine.cellText(row, 0)), std::to_string(row));  // in file order
    }
    ASSERT_EQ(engine.addPattern(w("Title"), w("*war*"), w("Partial"), w("true")), 0);
    ASSERT_EQ(engine.addRange(w("Price"), w("10"), w("20"), w("NUMRange"), w("true")), 0);
    ASSERT_EQ(engine.addPattern(w("Genre"), w("fantasy"), w("Exact"), w("false")), 0);
    ASSERT_EQ(engine.addPattern(w("Genre"), w("history"), w("Exact"), w("false")), 0);
    ASSERT_EQ(engine.find(), 0);

    std::vector<int32_t> expected;
    for (int32_t row = 0; row < engine.rowCount(); ++row) {
      if (engine.rowAccepted(row)) expected.push_back(row);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(engine.resultSet(), expected) << "helpers " << helpers;

    // A test that every row passes, so that a row lost or doubled where the
    // threads meet shows.
    ASSERT_EQ(engine.reset(), 0);
    ASSERT_EQ(engine.addRange(w("Id"), w("0"), w("1e9"), w("NUMRange"), w("true")), 0);
    ASSERT_EQ(engine.find(), 0);
    ASSERT_EQ(engine.found(), engine.rowCount());
    for (int32_t row = 0; row < engine.rowCount(); ++row) {
      ASSERT_EQ(engine.resultSet()[row], row);
    }

    const std::atomic<bool> stop{true};
    EXPECT_EQ(engine.find(&stop), 0);
    EXPECT_EQ(engine.found(), 0);  // a stopped search leaves no results
  }
}

// A table of quoted cells, read in blocks and cut by the parity of its
// quotes, keeps the quoted cells that hold more than their text between two
// quotes as the file has them and unquotes each when it is read: every read
// of a cell (a pattern, a number range through the number column, a
// window, a cell's text) must see what the same table written plainly
// holds. The cells: doubled quotes, a TAB, a CR LF and a
// lone CR inside, text after the closing quote, blanks inside the quotes,
// an empty quoted cell, one longer than a row of 8-bit ends holds.
TEST(TableEngineFind, AQuotedTableReadsAsTheSameTableWrittenPlainly) {
  const std::string longText(300, 'w');
  struct Cell {
    std::string quoted;
    std::string plain;
  };
  const std::vector<Cell> titles = {
      {"\"War \"\"and\"\" Peace\"", "War \"and\" Peace"},
      {"\"the\tWARden\"", "the WARden"},
      {"\"Peace\r\nwar\"", "Peace war"},
      {"\"ab\"cd", "abcd"},
      {"\"  Swarm \"", "Swarm"},
      {"\"\"", ""},
      {"\"\"\"quoted\"\"\"", "\"quoted\""},
      {"plain war", "plain war"},
      {"\"" + longText + "\"\"war\"", longText + "\"war"},
      {"\"c\rr\"", "c r"}};
  const std::vector<Cell> prices = {{"\"10\"", "10"}, {"\" 15.5\"", "15.5"}, {"20", "20"},
                                    {"\"abc\"", "abc"}, {"\"\"", ""}, {"\"9.99 \"", "9.99"}};
  std::string quoted = "Id\tTitle\tPrice\n";
  std::string plain = quoted;
  for (int i = 0; i < 150001; ++i) {
    const Cell& title = titles[i % titles.size()];
    const Cell& price = prices[(i / 10) % prices.size()];
    quoted += std::to_string(i) + "\t" + title.quoted + "\t" + price.quoted + "\n";
    plain += std::to_string(i) + "\t" + title.plain + "\t" + price.plain + "\n";
  }
  // With a mark, a file quotes cells; without, the plain one reads its
  // quotes as text.
  TempFile plainFile(plain);
  TempFile quotedUtf16("\xFF\xFE" + testing::utf16Bytes(quoted, false));
  TempFile quotedUtf8("\xEF\xBB\xBF" + quoted);
  const auto ask = [](TableEngine* engine) {
    EXPECT_EQ(engine->addPattern(w("Title"), w("*war*"), w("Partial"), w("true")), 0);
    EXPECT_EQ(engine->addRange(w("Price"), w("10"), w("20"), w("NUMRange"), w("false")), 0);
    EXPECT_EQ(engine->addPattern(w("Title"), w("\"quoted\""), w("Exact"), w("false")), 0);
    EXPECT_EQ(engine->find(), 0);
  };
  TableEngine expected;
  expected.setHelperThreads(4);
  ASSERT_EQ(expected.load(WideString(plainFile.widePath().c_str())), 0);
  ask(&expected);
  ASSERT_FALSE(expected.resultSet().empty());
  WideString expectedWindow;
  ASSERT_EQ(expected.results(w("0"), w("1000000"), w(""), &expectedWindow), 0);
  WideString expectedTable;
  ASSERT_EQ(expected.browse(w("0"), w("1000000"), w(""), &expectedTable), 0);
  for (const TempFile* file : {&quotedUtf16, &quotedUtf8}) {
    TableEngine engine;
    engine.setHelperThreads(4);
    ASSERT_EQ(engine.load(WideString(file->widePath().c_str())), 0);
    ASSERT_EQ(engine.rowCount(), expected.rowCount());
    // Rows past the first batch, which is read in turn.
    for (int32_t row = 0; row < engine.rowCount(); row += 997) {
      for (int32_t field = 0; field < 3; ++field) {
        ASSERT_EQ(utf8(engine.cellText(row, field)), utf8(expected.cellText(row, field)))
            << "row " << row << " field " << field;
      }
    }
    ask(&engine);
    EXPECT_EQ(engine.resultSet(), expected.resultSet());
    WideString window;
    ASSERT_EQ(engine.results(w("0"), w("1000000"), w(""), &window), 0);
    EXPECT_TRUE(window == expectedWindow);
    WideString table;
    ASSERT_EQ(engine.browse(w("0"), w("1000000"), w(""), &table), 0);
    EXPECT_TRUE(table == expectedTable);
  }
}

// --- Results and browse ----------------------------------------------------

class TableEngineResults : public EngineFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(load("Name\tPrice\n"
                   "r0\t0\n"
                   "r1\t1\n"
                   "r2\n"
                   "r3\t3\n"
                   "r4\t4\n"),
              0);
  }
};

TEST_F(TableEngineResults, WindowsOfTheResultSet) {
  EXPECT_EQ(results("0", ""), "");  // before any find
  engine_.find();
  EXPECT_EQ(engine_.found(), 5);
  EXPECT_EQ(utf8(engine_.foundText()), "5");
  EXPECT_EQ(results("0", ""), "r0\t0\nr1\t1\nr2\t\nr3\t3\nr4\t4");
  EXPECT_EQ(engine_.maxRows(w("2")), 0);
  EXPECT_EQ(results("0", ""), "r0\t0\nr1\t1");
  EXPECT_EQ(results("0", "10"), "r0\t0\nr1\t1\nr2\t\nr3\t3\nr4\t4");
  EXPECT_EQ(results("3", "", "price"), "3\n4");

  ASSERT_EQ(pattern("Name", "r?", "Partial", "true"), 0);
  ASSERT_EQ(range("Price", "1", "3", "NUMRange", "true"), 0);
  engine_.find();
  EXPECT_EQ(results("0", "9", "Name"), "r1\nr3");
  EXPECT_EQ(results("1", "9", "Name"), "r3");
  int32_t code = -1;
  EXPECT_EQ(results("2", "9", "Name", &code), "");
  EXPECT_EQ(code, 0);
  ASSERT_EQ(engine_.reset(), 0);
  EXPECT_EQ(results("0", "9"), "");  // reset empties the result set
}

TEST_F(TableEngineResults, WindowBoundsAndCodes) {
  struct Case {
    std::string start;
    std::string count;
    int32_t code;
    std::string text;  // "untouched" when the text must not be set
  };
  const std::vector<Case> cases = {
      {"3", "10", 0, "r3\nr4"},
      {"5", "1", 0, ""},  // past the end: no error
      {"99", "1", 0, ""},
      {"-1", "1", 4, "untouched"},
      {"0", "0", 4, "untouched"},
      {"0", "abc", 4, "untouched"},
      {"0", " ", 4, "untouched"},  // a blank count reads as 0, not as absent
      {"0", "-3", 4, "untouched"},
      {"abc", "1", 0, "r0"},       // a start without digits is 0
      {" 2x", " 1.9", 0, "r2"},    // atol: blanks, then digits up to the first other
      {"1", "2147483647", 0, "r1\nr2\nr3\nr4"},  // no overflow at the end
      {"4", "99999999999999999999", 0, "r4"},    // clamps to the 32-bit range
      {"2147483647", "2147483647", 0, ""},
      {"-2147483649", "1", 4, "untouched"},
  };
  for (const Case& c : cases) {
    int32_t code = -1;
    EXPECT_EQ(browse(c.start, c.count, "Name", &code), c.text) << c.start << " / " << c.count;
    EXPECT_EQ(code, c.code) << c.start << " / " << c.count;
  }
  engine_.maxRows(w("3"));
  EXPECT_EQ(browse("1", "", "Name"), "r1\nr2\nr3");
}

TEST_F(TableEngineResults, FieldSelection) {
  struct Case {
    std::string fields;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"", "r1\t1\nr2\t"},
      {" \t ", "r1\t1\nr2\t"},  // blanks only: all fields
      {"price, name", "1\tr1\n\tr2"},
      {"name,name", "r1\tr1\nr2\tr2"},
      {"NAME , Nope,", "r1\nr2"},  // unknown and empty names add nothing
      {"nope", "\n"},              // no field: empty lines
      {"Na me", "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(browse("1", "2", c.fields), c.text) << c.fields;
}

TEST_F(TableEngineResults, RepeatedHeaderNamesSelectEveryMatch) {
  ASSERT_EQ(load("Code\tName\tcode\nA\tn\tB\n"), 0);
  EXPECT_EQ(browse("0", "", "code"), "A\tB");
  EXPECT_EQ(browse("0", "", "code,name,CODE"), "A\tB\tn\tA\tB");
}

TEST_F(TableEngineResults, CountsHeaderAndRowLimit) {
  EXPECT_EQ(utf8(engine_.rowCountText()), "5");
  EXPECT_EQ(utf8(engine_.fieldsText()), "Name\tPrice");
  EXPECT_EQ(utf8(engine_.foundText()), "0");
  EXPECT_EQ(engine_.rowLimit(), 100);
  for (const char* number : {"0", "-7", "abc", ""}) {
    engine_.maxRows(w("50"));
    EXPECT_EQ(engine_.maxRows(w(number)), 0);
    EXPECT_EQ(engine_.rowLimit(), 1) << number;
  }
  engine_.maxRows(w(" 12abc"));
  EXPECT_EQ(engine_.rowLimit(), 12);

  ASSERT_EQ(load(""), 0);
  EXPECT_EQ(utf8(engine_.rowCountText()), "0");
  EXPECT_EQ(utf8(engine_.fieldsText()), "");
  EXPECT_EQ(browse("0", "1"), "");
  engine_.unload();
  EXPECT_EQ(utf8(engine_.fieldsText()), "");
  EXPECT_EQ(engine_.rowLimit(), 12);
}

TEST_F(TableEngineResults, EmptyRowsAndHeaderlessTables) {
  ASSERT_EQ(load("\na\tb\n\n"), 0);  // no field names, two rows
  EXPECT_EQ(engine_.fieldCount(), 0);
  EXPECT_EQ(engine_.rowCount(), 2);
  EXPECT_EQ(browse("0", "5"), "\n");  // no fields selected: empty lines
}

}  // namespace
}  // namespace tabulo
