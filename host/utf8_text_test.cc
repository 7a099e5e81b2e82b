#include "host/utf8_text.h"

#include <gtest/gtest.h>

namespace tabulo::host {
namespace {

TEST(Utf8TextTest, RoundTripsEveryPlane) {
  const Text cases[] = {u"", u"plain", u"Ren\u00e9 Z\u00fcrich", u"\u8868\u30bd\u80fd\u30dd",
                        u"\U0001F600 and \uFFFD", Text(u"zero\0unit", 9)};
  for (const Text& text : cases) EXPECT_EQ(fromUtf8(toUtf8(text)), text);
  EXPECT_EQ(toUtf8(u"\u8868"), "\xE8\xA1\xA8");
}

TEST(Utf8TextTest, FaultsDecodeToReplacementsAndLoneSurrogatesToQuestionMarks) {
  struct Case {
    std::string_view bytes;
    Text text;
  };
  const Case cases[] = {
      {"a\x80z", u"a\uFFFDz"},            // a stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},      // an invalid lead, then a stray byte
      {"\xE8\xA1", u"\uFFFD"},            // cut off at the end
      {"\xE8\xA1z", u"\uFFFDz"},          // cut off by an ASCII byte
      {"\xED\xA0\x80", u"\uFFFD"},        // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},    // above U+10FFFF
      {"\x95\x5C", u"\uFFFD\\"},          // Shift-JIS bytes are not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(fromUtf8(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(toUtf8(u"a\xD800z\xDC00"), "a?z?");
}

TEST(Utf8TextTest, ValidityIsWellFormedness) {
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_TRUE(isValidUtf8("ascii only"));
  EXPECT_TRUE(isValidUtf8("\xEF\xBB\xBFload \xE8\xA1\xA8"));
  EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD"));  // U+FFFD written out
  const std::string_view invalid[] = {"\x95\x5C", "\xE0\x80\x80", "\xED\xA0\x80",
                                      "caf\xE9", "\xF0\x9F\x98"};
  for (std::string_view bytes : invalid) EXPECT_FALSE(isValidUtf8(bytes)) << bytes;
}

}  // namespace
}  // namespace tabulo::host
