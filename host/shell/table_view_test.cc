#include "host/shell/table_view.h"

#include <gtest/gtest.h>

namespace tabulo::shell {
namespace {

TEST(TableViewTest, SplitsRowText) {
  EXPECT_TRUE(splitRows(u"").empty());
  EXPECT_EQ(splitRows(u"a\tb\n\nc"), (std::vector<Row>{{u"a", u"b"}, {u""}, {u"c"}}));
  EXPECT_EQ(splitRows(u"\t"), (std::vector<Row>{{u"", u""}}));
}

TEST(TableViewTest, AlignsColumnsAndRightAlignsNumbers) {
  const std::string table = renderTable({u"Title", u"Price"},
                                        {{u"Salt Road", u"12.50"}, {u"Star", u"9"}, {u"X", u""}}, 80);
  EXPECT_EQ(table,
            "Title      Price\n"
            "---------  -----\n"
            "Salt Road  12.50\n"
            "Star           9\n"
            "X\n");
  // A column with text is left-aligned; short rows get empty cells.
  EXPECT_EQ(renderTable({}, {{u"1", u"a"}, {u"22"}}, 80), " 1  a\n22\n");
}

// Cell text cannot drive the terminal: escape sequences, backspaces and
// other controls are shown, and counted, in visible forms.
TEST(TableViewTest, ControlCharactersAreShownNotSent) {
  struct Case {
    std::u16string text;
    std::u16string shown;
    std::u16string keepingLayout;
  } cases[] = {
      {u"\x1b[31mred", u"^[[31mred", u"^[[31mred"},
      {u"ab\bc", u"ab^Hc", u"ab^Hc"},
      {u"a\tb\nc\rd", u"a\\tb\\nc\\rd", u"a\tb\nc\\rd"},
      {u"\x7f\u0085\u009b", u"^?\\x85\\x9B", u"^?\\x85\\x9B"},
      {u"caf\u00e9 \u65e5", u"caf\u00e9 \u65e5", u"caf\u00e9 \u65e5"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(visibleText(c.text) == c.shown);
    EXPECT_TRUE(visibleText(c.text, true) == c.keepingLayout);
  }
  EXPECT_EQ(renderTable({u"A"}, {{u"\x1b[2Jx"}}, 80), "A\n------\n^[[2Jx\n");
}

TEST(TableViewTest, WidthsCountTerminalCells) {
  EXPECT_EQ(displayWidth(u"abc"), 3);
  EXPECT_EQ(displayWidth(u"e\u0301t\u00e9"), 3);      // a combining accent takes no cell
  EXPECT_EQ(displayWidth(u"\u65e5\u672c"), 4);         // wide characters take two
  EXPECT_EQ(displayWidth(u"\U0001F600!"), 3);          // a surrogate pair is one character
  EXPECT_EQ(renderTable({u"\u65e5\u672c", u"x"}, {{u"ab", u"y"}}, 80),
            "\xe6\x97\xa5\xe6\x9c\xac  x\n----  -\nab    y\n");
}

TEST(TableViewTest, LongCellsAreCutToFitTheTerminal) {
  const host::Text longText(60, u'w');
  const std::string table = renderTable({u"A", u"B"}, {{longText, u"short"}}, 30);
  const std::string rows = table.substr(table.rfind('-') + 2);
  // 30 columns: "short" keeps its 5, the gap 2, the long cell the rest.
  EXPECT_EQ(rows, std::string(22, 'w') + "\xe2\x80\xa6  short\n");
}

}  // namespace
}  // namespace tabulo::shell
