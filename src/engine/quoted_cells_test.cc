#include "engine/quoted_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabulo {
namespace {

std::string plain(const std::string& record) {
  std::vector<char> line;
  const size_t length = unquoteRecord(record.data(), record.size(), 16, &line);
  EXPECT_GE(line.size(), length + 16);
  return std::string(line.data(), length);
}

std::u16string plain(const std::u16string& record) {
  std::vector<char16_t> line;
  const size_t length = unquoteRecord(record.data(), record.size(), 16, &line);
  return std::u16string(line.data(), length);
}

TEST(QuotedCells, ReadAsTheSpreadsheetMeantThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\tb", "a\tb"},
      {"\"Little, Brown and Co.\"\t1", "Little, Brown and Co.\t1"},
      {"\"The \"\"Best\"\" Widget\"", "The \"Best\" Widget"},
      {"\"12\"\" ruler\"", "12\" ruler"},
      {"12\" ruler\tab\"cd", "12\" ruler\tab\"cd"},  // not at a cell's start: ordinary
      {" \"a\"", " \"a\""},                          // a blank first: ordinary
      {"\"ab\"cd\"e\tf", "abcd\"e\tf"},              // after the closing quote, as it stands
      {"\"Two\r\nlines\"\t\"a\tb\"", "Two lines\ta b"},  // one blank per line break and TAB
      {"\"a\rb\nc\r\r\nd\"", "a b c  d"},
      {"\"\"", " "},   // one empty cell, not an empty line
      {"\"", " "},     // an empty cell never closed
      {"\"\"\t\"\"", "\t"},
      {"\"a\"\"", "a\""},  // never closed: runs to the end
      {"\"x\x1Ay\"", "x\x1Ay"},
      {"", ""},
      {"\t\"a\"\t", "\ta\t"},
  };
  for (const auto& [record, line] : cases) {
    EXPECT_EQ(plain(record), line) << record;
  }
  EXPECT_EQ(plain(std::u16string(u"\"\u6771\"\"\u4eac\"\t\"\r\n\"")), u"\u6771\"\u4eac\t ");
}

// The test a kept quoted cell takes, groups of 16 bytes at once, against
// one byte at a time: every range of a run of text up to 40 bytes, with a
// quote, a TAB, a CR, a form feed, a VT, Latin-1 bytes above 0x7F and 0x0E
// (the last three count for nothing) at every place, and a quote past
// every range ignored.
TEST(QuotedCells, TheTestOfAKeptCellSeesEveryQuoteAndControlInItsRange) {
  for (const int special : {0x22, 0x09, 0x0D, 0x0C, 0x0B, 0xA0, 0xFF, 0x0E}) {
    for (size_t at = 0; at < 40; ++at) {
      std::vector<unsigned char> bytes(40 + 16, 'x');
      bytes[at] = static_cast<unsigned char>(special);
      bytes[41] = '"';  // past every range: never counts
      for (uint32_t from = 0; from <= 40; ++from) {
        for (uint32_t to = from; to <= 40; ++to) {
          bool expected = false;
          for (uint32_t i = from; i < to; ++i) expected = expected || bytes[i] == '"' || bytes[i] < 14;
          ASSERT_EQ(holdsQuoteOrControl(bytes.data(), from, to), expected)
              << int(special) << " at " << at << " in [" << from << ", " << to << ")";
        }
      }
    }
  }
}

}  // namespace
}  // namespace tabulo
