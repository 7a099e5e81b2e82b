// Number columns against the reference: a find that reads a field's numbers
// from its column (built by the find before, or by this one as it scans)
// accepts exactly the rows that rowAccepted, which reads every cell with
// the string type, accepts.
#include "engine/number_columns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_test_fixture.h"

namespace tabulo {
namespace {

using testing::EngineFixture;
using testing::w;

// Number cells in every form the number reader takes or stops at.
const char* const kNumbers[] = {
    "0", "7", "10", "15.5", "20", "20.0001", "9.99", "-3", "+4", "-0", ".5", "5.", ".",
    "1e1", "1E+1", "2e-1", "1e", "1e400", "-1e400", "1e-400", "12abc", "abc", "", "  12  ",
    "1.2.3", "0000012", "123456789012345", "1234567890123456", "99999999999999999999",
    "0.000000000000001", "3.14159265358979323846", "\xC2\xA0" "5", "\xE4\xB8\x80",
    "12\xE2\x80\x83", "1,5", "0x10", "--1", "- 1", "\x0B" "8", "1\x00" "9", "\x00" "7"};

std::string numberCell(std::mt19937* random) {
  const size_t count = sizeof kNumbers / sizeof kNumbers[0];
  std::string cell(kNumbers[(*random)() % count]);
  // The table above lost the characters after an embedded zero when it
  // became C strings; put one back now and then.
  if ((*random)() % 50 == 0) cell += std::string("\0" "5", 2);
  return cell;
}

class NumberColumnsTest : public EngineFixture {
 protected:
  // A table of `rows` rows: Id, two number fields, a text field, and a
  // long note that makes the rows large enough for both columns to fit the
  // budget (a tenth of the rows' bytes).
  std::string table(int rows, uint32_t seed, bool wideRows) {
    std::mt19937 random(seed);
    const std::string note(240, 'x');
    std::string bytes = "Id\tA\tB\tName\tNote\n";
    for (int i = 0; i < rows; ++i) {
      bytes += std::to_string(i) + "\t" + numberCell(&random) + "\t" + numberCell(&random) + "\t" +
               (wideRows && i % 3 == 0 ? "\xE6\x9D\xB1" : "n") + "\t" + note + "\n";
    }
    return bytes;
  }

  void expectAgreement(const char* what) {
    ASSERT_EQ(engine_.find(), 0);
    std::vector<int32_t> expected;
    for (int32_t row = 0; row < engine_.rowCount(); ++row) {
      if (engine_.rowAccepted(row)) expected.push_back(row);
    }
    EXPECT_EQ(engine_.resultSet(), expected) << what;
  }
};

TEST_F(NumberColumnsTest, FindsThroughColumnsAgreeWithTheReference) {
  struct Case {
    const char *low, *high, *exclusiveA, *lowB, *highB, *exclusiveB;
  };
  const Case cases[] = {
      {"10", "20", "true", "-1", "1", "true"},
      {"0", "0", "false", "5", "1e9", "false"},
      {"-inf", "1e400", "true", "abc", "", "false"},
      {"0.5", "15.5", "false", "-1e400", "0", "true"},
      {"20", "10", "true", "0", "100", "false"},  // A accepts nothing
  };
  // Small and large tables (two scanning threads), rows of bytes and of
  // units.
  for (const int rows : {500, 100000}) {
    for (const bool wideRows : {false, true}) {
      ASSERT_EQ(load(table(rows, static_cast<uint32_t>(rows) + wideRows, wideRows)), 0);
      ASSERT_EQ(range("A", "0", "1", "NUMRange", "true"), 0);
      ASSERT_EQ(range("B", "0", "1", "NUMRange", "true"), 0);
      ASSERT_EQ(engine_.find(), 0);
      ASSERT_TRUE(engine_.numberColumnsHeld()) << "the table must be large enough for its columns";
      for (const Case& c : cases) {
        const std::string label = std::to_string(rows) + (wideRows ? " wide " : " ") + c.low;
        ASSERT_EQ(engine_.reset(), 0);
        ASSERT_EQ(range("A", c.low, c.high, "NUMRange", c.exclusiveA), 0);
        ASSERT_EQ(range("B", c.lowB, c.highB, "NUMRange", c.exclusiveB), 0);
        ASSERT_EQ(pattern("Name", "*", "Partial", "true"), 0);
        expectAgreement((label + ": columns made by this find").c_str());
        expectAgreement((label + ": columns kept").c_str());
        ASSERT_EQ(pattern("Name", "n", "Exact", "false"), 0);
        expectAgreement((label + ": with a text alternative").c_str());
      }
    }
  }
}

TEST_F(NumberColumnsTest, ColumnsGoWithTheirTableAndWithAStoppedFind) {
  ASSERT_EQ(load(table(70000, 1, false)), 0);
  ASSERT_EQ(range("A", "5", "20", "NUMRange", "true"), 0);
  expectAgreement("first table");
  // Another table with the same fields: a column kept from the first would
  // answer for rows that now hold other numbers.
  ASSERT_EQ(load(table(70000, 2, false)), 0);
  ASSERT_EQ(range("A", "5", "20", "NUMRange", "true"), 0);
  expectAgreement("second table");
  // A find stopped before its end leaves no half-filled column behind.
  ASSERT_EQ(range("B", "0", "10", "NUMRange", "true"), 0);
  const std::atomic<bool> stop{true};
  ASSERT_EQ(engine_.find(&stop), 0);
  expectAgreement("after a stopped find");
}

TEST(NumberColumnsBudget, ColumnsStayWithinATenthOfTheRows) {
  // Columns made for a scan that never ran are dropped; a kept one is found
  // again; the budget, not the number of fields, limits how many are kept.
  // Rows of 16 numbers and a long text: about 470 bytes each, so that the
  // budget holds a few columns of 8 bytes a row, not all 16.
  TableStore store;
  RowArena* arena = store.addArena();
  std::string line;
  std::vector<CellBounds> cells;
  for (int field = 1; field <= 16; ++field) {
    const uint32_t begin = static_cast<uint32_t>(line.size());
    line += std::to_string(field);
    cells.push_back(CellBounds{begin, static_cast<uint32_t>(line.size())});
    line += '\t';
  }
  cells.push_back(CellBounds{static_cast<uint32_t>(line.size()),
                             static_cast<uint32_t>(line.size()) + 400});
  line += std::string(400, 'x') + std::string(RowArena::kReadSlack, ' ');
  std::vector<const unsigned char*> rows;
  for (int i = 0; i < 20000; ++i) {
    rows.push_back(arena->appendAsciiRow(line.data(), cells.data(), cells.size()));
  }
  store.appendRows(rows);
  NumberColumns columns;
  std::vector<int32_t> fields;
  for (int32_t field = 0; field < 16; ++field) fields.push_back(field);
  columns.prepareScan(store, fields, false);
  EXPECT_LE(columns.bytesHeld(), store.bytesHeld() / NumberColumns::kBudgetShare);
  ASSERT_NE(columns.values(0), nullptr);
  EXPECT_EQ(columns.values(15), nullptr);  // no room left for the last fields
  columns.finishScan(false);
  EXPECT_EQ(columns.values(0), nullptr);

  columns.prepareScan(store, {3}, false);
  columns.fillRows(store, 0, store.rowCount());
  columns.finishScan(true);
  ASSERT_NE(columns.values(3), nullptr);
  EXPECT_EQ(columns.values(3)[19999], 4.0);
  // Later scans of other fields push the oldest column out first.
  for (int32_t field = 4; field < 16; ++field) {
    columns.prepareScan(store, {field}, false);
    columns.finishScan(true);
  }
  EXPECT_EQ(columns.values(3), nullptr);
  EXPECT_NE(columns.values(15), nullptr);
  EXPECT_LE(columns.bytesHeld(), store.bytesHeld() / NumberColumns::kBudgetShare);
}

}  // namespace
}  // namespace tabulo
