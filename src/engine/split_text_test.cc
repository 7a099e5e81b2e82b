/*
 * Checks the splitter with a table of cases that pair a text and a separator with the exact pieces
 * expected, each run through a helper that turns the list into a plain vector.
 */
#include "engine/split_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace tabulo {
namespace {

std::vector<std::u16string> split(const std::u16string& text, const std::u16string& separator) {
  StringList pieces;
  pieces.pushBack(WideString(u"left over"));  // replaced, not appended to
  splitText(WideString(text.data(), static_cast<int32_t>(text.size())),
            WideString(separator.data(), static_cast<int32_t>(separator.size())), &pieces);
  std::vector<std::u16string> result;
  // Draining from the front keeps the pieces in order, and passing each length keeps zero units
  // that a null-terminated read would cut off.
  while (!pieces.isEmpty()) {
    const WideString piece = pieces.popFront();
    result.emplace_back(piece.buffer(), piece.length());
  }
  return result;
}

TEST(SplitText, CutsAtEveryOccurrence) {
  struct Case {
    std::u16string text;
    std::u16string separator;
    std::vector<std::u16string> pieces;
  };
  // The case with a zero unit states its length, 4, since a string built from the literal alone
  // would end at the zero.
  const std::vector<Case> cases = {
      {u"", u",", {}},
      {u"", u"", {}},
      {u"a\tb", u"\t", {u"a", u"b"}},
      {u"a\t", u"\t", {u"a", u""}},
      {u"\t", u"\t", {u"", u""}},
      {u"abc", u",", {u"abc"}},
      {u"abc", u"", {u"abc"}},
      {u"a,,b", u",", {u"a", u"", u"b"}},
      {u"a::b:c", u"::", {u"a", u"b:c"}},
      {u"aXbxc", u"x", {u"aXb", u"c"}},  // exact, case-sensitive
      {u" price , name ", u",", {u" price ", u" name "}},
      {std::u16string(u"a\0,b", 4), u",", {std::u16string(u"a\0", 2), u"b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split(c.text, c.separator), c.pieces)
        << testing::utf8(c.text) << " / " << testing::utf8(c.separator);
  }
}

}  // namespace
}  // namespace tabulo
