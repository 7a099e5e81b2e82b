#include "engine/line_cells.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::utf16;

// The ASCII split of `line`, read from a copy with the slack a split may read.
bool splitAscii(const std::string& line, std::vector<CellBounds>* cells) {
  std::string padded = line + std::string(kLineReadSlack, '\xFF');
  std::vector<uint32_t> tabs;
  return splitAsciiLineCells(padded.data(), static_cast<uint32_t>(line.size()), cells, &tabs);
}

std::vector<std::u16string> cellsOf(const std::u16string& line) {
  std::vector<CellBounds> bounds;
  splitLineCells(line.data(), static_cast<uint32_t>(line.size()), &bounds);
  std::vector<std::u16string> cells;
  for (const CellBounds& b : bounds) cells.push_back(line.substr(b.begin, b.end - b.begin));
  return cells;
}

// Trimming on bounds must give what the string type's trim gives, zero units
// and its rule of cutting at the first zero unit included.
TEST(TableLineCells, TrimsExactlyAsTheStringType) {
  const std::vector<std::u16string> texts = {
      u"", u"a", u"  a  ", u" \r\v\f", u"a b", u"\u00A0a\u00A0", u"\u3000a\u2003",
      u"\u2028x\u2029", u"\u0085a\u0085", u"a\r",
      std::u16string(u"a\0b", 3), std::u16string(u"a \0b", 4), std::u16string(u" \0 ", 3),
      std::u16string(u"a\0b ", 4), std::u16string(u"\0", 1), std::u16string(u"  \0x  ", 6),
  };
  for (const std::u16string& text : texts) {
    WideString expected(text.data(), static_cast<int32_t>(text.size()));
    expected.trim();
    const CellBounds b = trimmedBounds(text.data(), 0, static_cast<uint32_t>(text.size()));
    EXPECT_EQ(text.substr(b.begin, b.end - b.begin),
              std::u16string(expected.buffer(), expected.length()))
        << testing::utf8(text);
  }
}

TEST(TableLineCells, SplitsAtEveryTab) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> cells;
  };
  const std::vector<Case> cases = {
      {u"", {}},                       // an empty line has no fields
      {u"   ", {u""}},                 // a line of blanks has one empty field
      {u" a \t b ", {u"a", u"b"}},
      {u"a\t\tb", {u"a", u"", u"b"}},
      {u"a\t", {u"a", u""}},
      {u"\t", {u"", u""}},
      {u"\"a,b\"\t'c'", {u"\"a,b\"", u"'c'"}},  // no quoting of any kind
      {u"\u3000x\u3000\t\u00A0y", {u"x", u"\u00A0y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cellsOf(c.line), c.cells) << testing::utf8(c.line);
}

// The ASCII shortcut of the loader must cut the same cells as the general
// path, and must refuse every line it cannot convert byte for byte.
TEST(TableLineCells, AsciiShortcutAgreesAndRefusesOtherBytes) {
  const std::vector<std::string> asciiLines = {
      "", " ", "a", " a \t b ", "a\t\tb", "\t", "\x0B" "a\x0C\t\r", "x\ty\tz\t", "  \t  ",
  };
  for (const std::string& line : asciiLines) {
    std::vector<CellBounds> ascii;
    ASSERT_TRUE(splitAscii(line, &ascii));
    std::vector<std::u16string> cells;
    for (const CellBounds& b : ascii) {
      cells.push_back(utf16(line.substr(b.begin, b.end - b.begin)));
    }
    EXPECT_EQ(cells, cellsOf(utf16(line))) << line;
  }
  std::vector<CellBounds> unused;
  for (const std::string& line :
       {std::string("abcdefgh\xC3\xA9"), std::string("caf\xC3\xA9 au lait"),
        std::string("abcdefghijklmnop\x80"), std::string("ab\0cdefghij", 11),
        std::string("\0", 1)}) {
    EXPECT_FALSE(splitAscii(line, &unused)) << line;
  }
}

// The word-at-a-time and vector scans must find every TAB and zero unit in
// every lane position, on lines of one step and of many; compare them on
// random lines with a plain split and trim.
TEST(TableLineCells, WordScansAgreeWithAPlainSplit) {
  std::mt19937 random(7);
  const std::u16string alphabet = std::u16string(u"ab \t\t\r\u3000\u00E9", 8) + u'\0';
  for (int round = 0; round < 3000; ++round) {
    std::u16string line;
    const int length = std::uniform_int_distribution<int>(0, round % 3 == 0 ? 140 : 40)(random);
    for (int i = 0; i < length; ++i) {
      line.push_back(alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)]);
    }
    std::vector<std::u16string> expected;
    if (!line.empty()) {
      size_t start = 0;
      for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == u'\t') {
          const CellBounds b = trimmedBounds(line.data(), static_cast<uint32_t>(start),
                                             static_cast<uint32_t>(i));
          expected.push_back(line.substr(b.begin, b.end - b.begin));
          start = i + 1;
        }
      }
    }
    EXPECT_EQ(cellsOf(line), expected) << testing::utf8(line);

    // The same line as bytes, where every unit is ASCII.
    std::string bytes;
    bool ascii = true;
    for (const char16_t unit : line) {
      ascii = ascii && unit != 0 && unit < 0x80;
      bytes.push_back(static_cast<char>(unit));
    }
    std::vector<CellBounds> bounds;
    const bool accepted = splitAscii(bytes, &bounds);
    EXPECT_EQ(accepted, ascii) << testing::utf8(line);
    if (accepted) {
      std::vector<std::u16string> cells;
      for (const CellBounds& b : bounds) cells.push_back(line.substr(b.begin, b.end - b.begin));
      EXPECT_EQ(cells, expected) << testing::utf8(line);
    }
  }
}

}  // namespace
}  // namespace tabulo
