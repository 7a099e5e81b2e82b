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

}  // namespace
}  // namespace tabulo
