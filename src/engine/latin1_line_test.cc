#include "engine/latin1_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/line_cells.h"
#include "platform/code_page.h"

namespace tabulo {
namespace {

// The line as the converter reads it, and its cells as the general path cuts
// them.
std::vector<std::u16string> convertedCells(const std::string& line) {
  std::u16string units(line.size() + 1, u'\0');
  units.resize(platform::narrowToWide(line.data(), line.size(), units.data(), units.size()));
  std::vector<CellBounds> bounds;
  splitLineCells(units.data(), static_cast<uint32_t>(units.size()), &bounds);
  std::vector<std::u16string> cells;
  for (const CellBounds& b : bounds) cells.push_back(units.substr(b.begin, b.end - b.begin));
  return cells;
}

// The cells of the shortcut, or nothing when it refuses the line.
bool latin1Cells(const std::string& line, std::vector<std::u16string>* cells) {
  std::vector<unsigned char> bytes;
  std::vector<uint32_t> tabs;
  platform::Latin1Text text;
  if (!readUtf8AsLatin1(line, &bytes, &tabs, &text) || text.anyZero) return false;
  std::vector<CellBounds> bounds;
  cellsFromTabs(bytes.data(), text.length, tabs.data(), text.tabCount, &bounds);
  cells->clear();
  for (const CellBounds& b : bounds) {
    cells->emplace_back(bytes.begin() + b.begin, bytes.begin() + b.end);
  }
  return true;
}

// Whatever line the shortcut takes, it must read as the converter reads it;
// the lines it must take and those it must leave to the converter are listed.
TEST(Latin1Line, AgreesWithTheConverterAndRefusesWhatItCannotRead) {
  if (!platform::narrowIsUtf8()) GTEST_SKIP() << "the shortcut reads UTF-8 only";
  std::vector<std::u16string> cells;
  for (const std::string& line :
       {std::string("caf\xC3\xA9"), std::string(" \xC3\xA9t\xC3\xA9 \t\xC2\xA0" "5\t"),
        std::string("\xC3\xBF\xC2\x80\xC2\x85 trailing  "), std::string("")}) {
    ASSERT_TRUE(latin1Cells(line, &cells)) << line;
    EXPECT_EQ(cells, convertedCells(line)) << line;
  }
  for (const std::string& line :
       {std::string("\xC5\x81"), std::string("ab\xC3"), std::string("\xC3\x41"),
        std::string("\xE2\x82\xAC"), std::string("\xC0\x80"), std::string("\x80"),
        std::string("\xC3\xA9\0x", 4), std::string("abcdefgh\xF0\x9F\x98\x80")}) {
    EXPECT_FALSE(latin1Cells(line, &cells)) << line;
  }

  std::mt19937 random(1601);
  const std::vector<std::string> pieces = {"a", "Z", " ", "\t", "\r", "\xC3\xA9", "\xC2\xA0",
                                           "\xC2\x85", "abcdefgh", "\xC3", "\xA9", "\xC5\x81",
                                           std::string("\0", 1), "\xE2\x80\x83", "\xFF"};
  int taken = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string line;
    for (int k = std::uniform_int_distribution<int>(0, 12)(random); k > 0; --k) {
      line += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    }
    if (!latin1Cells(line, &cells)) continue;
    ++taken;
    ASSERT_EQ(cells, convertedCells(line)) << line;
  }
  EXPECT_GT(taken, 500);
}

}  // namespace
}  // namespace tabulo
