/*
 * Checks the string class and the two number readers, readInteger and readNumber, against literal
 * results. The tests share no state: they build their own strings, change or query them, and
 * compare the text through utf8() or unit by unit. Larger groups of inputs sit in a table that one
 * loop runs through. Many rows pin an edge, such as an index past the end, a null source or a
 * number out of range, so a changed result there is a change of behaviour for callers.
 */
#include "foundation/wide_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/text_rules.h"
#include "platform/code_page.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::utf8;

TEST(WideString, DefaultAndNullSourcesAreEmpty) {
  WideString empty;
  EXPECT_EQ(empty.length(), 0);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.buffer()[0], 0);
  EXPECT_STREQ(empty.narrow(), "");
  EXPECT_TRUE(WideString(static_cast<const char*>(nullptr)).isEmpty());
  EXPECT_TRUE(WideString(static_cast<const char16_t*>(nullptr), 5).isEmpty());
}

TEST(WideString, NarrowViewKeepsSourceBytesUntilChanged) {
  // "café" in the narrow charset: UTF-8 on POSIX, Windows-1252 under Wine.
  const bool utf8 = platform::narrowIsUtf8();
  // The accented letter takes two bytes in UTF-8 and one in Windows-1252, so the same four units
  // have a narrow length of 5 or 4.
  const char* bytes = utf8 ? "caf\xc3\xa9" : "caf\xe9";
  WideString s(bytes);
  EXPECT_EQ(s.length(), 4);
  EXPECT_EQ(s.charAt(3), 0xE9);
  const char* view = s.narrow();
  EXPECT_EQ(view, s.narrow());  // the cache itself, not a fresh conversion
  EXPECT_STREQ(view, bytes);
  // narrowLength() only returns a stored field, so it is read after narrow() has made sure of the
  // cache.
  EXPECT_EQ(s.narrowLength(), utf8 ? 5 : 4);
  // The append drops the cache, so view must not be read from here on; the next check asks for a
  // new one.
  s.appendAscii('!');
  EXPECT_STREQ(s.narrow(), utf8 ? "caf\xc3\xa9!" : "caf\xe9!");
}

TEST(WideString, SetCharAtGrowsWithZeros) {
  WideString s(u"ab");
  // Index 5 in a text of two units gives length 6, with units 2 to 4 filled with zeros.
  s.setCharAt(5, u'x');
  EXPECT_EQ(s.length(), 6);
  EXPECT_EQ(s.charAt(2), 0);
  EXPECT_EQ(s.charAt(5), u'x');
  // A negative index is ignored: it neither grows the text nor throws.
  s.setCharAt(-1, u'y');
  EXPECT_EQ(s.length(), 6);
}

TEST(WideString, SubstringClamping) {
  const WideString hello(u"hello");
  struct Case { WideString got; const char* want; };
  // A negative start moves to 0 without shortening the count: substring(-3, 2) gives two units,
  // not none. A count that runs past the end is cut to what is left.
  const Case cases[] = {
      {hello.substring(-3, 2), "he"}, {hello.substring(3, 10), "lo"},
      {hello.substring(9, 1), ""},    {hello.left(-1), ""},
      {hello.right(2), "lo"},         {hello.right(99), "hello"},
      {hello.substring(2), "llo"},    {hello.left(99), "hello"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8(c.got), c.want);
}

TEST(WideString, IndexOf) {
  const WideString hello(u"hello");
  EXPECT_EQ(hello.indexOf(u"l"), 2);
  EXPECT_EQ(hello.indexOf(u"l", 3), 3);
  // The start must lie before the end even for an empty search text: 5 is the length of "hello",
  // so nothing is found, while start 2 is returned as it is.
  EXPECT_EQ(hello.indexOf(u"", 5), -1);
  EXPECT_EQ(hello.indexOf(u"", 2), 2);
  EXPECT_EQ(hello.indexOf(u"x", 6), -1);
  EXPECT_EQ(hello.indexOf(u"lo"), 3);
}

TEST(WideString, Comparisons) {
  EXPECT_LT(WideString(u"abc").compareNoCase(u"ABD"), 0);
  // The underscore (0x5F) lies between 'Z' (0x5A) and 'a' (0x61). Folding to lower case puts it
  // before the letter in both checks; folding to upper case would put it after 'A' (0x41).
  EXPECT_LT(WideString(u"_").compareNoCase(u"a"), 0);
  EXPECT_LT(WideString(u"_").compareNoCase(u"A"), 0);
  // compare() gives exactly -1, 0 or 1, whereas compareNoCase() gives a difference, of which only
  // the sign is checked above.
  EXPECT_EQ(WideString(u"B").compare(u"a"), -1);
  EXPECT_EQ(WideString(u"a").compare(u"a"), 0);
  EXPECT_EQ(WideString(u"ab").compare(u"a"), 1);
  // A null pointer compares as the empty text.
  EXPECT_EQ(WideString(u"").compare(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(WideString(u"x").compare(static_cast<const char16_t*>(nullptr)), 1);
  EXPECT_EQ(WideString(u"PRICE").compareNoCase(u"price"), 0);
}

TEST(WideString, Wildcards) {
  struct Case { const char16_t* subject; const char16_t* pattern; bool match; };
  // A pattern must cover the whole subject, and letters match regardless of case. The rows with
  // repeated letters need a star to try again: for "aaab" against "*aab", an empty star fails at
  // the third unit, and the match succeeds once the star takes one 'a'.
  const Case cases[] = {
      {u"Hello", u"h*O", true},   {u"Hello", u"*", true},     {u"Hello", u"?ello", true},
      {u"Hello", u"H*l*o", true}, {u"Hello", u"Hell", false}, {u"Hello", u"*x*", false},
      {u"", u"", true},           {u"", u"**", true},         {u"", u"?", false},
      {u"aXbXc", u"a*c", true},   {u"aXbXc", u"*X*X*", true}, {u"ab", u"?b", true},
      {u"b", u"?b", false},       {u"abc", u"*C*", true},     {u"a*", u"a*", true},
      {u"aaab", u"*aab", true},   {u"mississippi", u"*sip*", true},
      {u"mississippi", u"m*iss*ppi", true}, {u"abc", u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideString(c.subject).matchesWildcard(c.pattern), c.match)
        << utf8(std::u16string(c.subject)) << " ~ " << utf8(std::u16string(c.pattern));
  }
}

TEST(WideString, TrimAndCase) {
  WideString s(u"\t a b \r\n");
  s.trim();
  EXPECT_EQ(utf8(s), "a b");
  WideString blanks(u"   ");
  blanks.trim();
  EXPECT_TRUE(blanks.isEmpty());
  // The two blanks are treated differently: the ideographic space at the end is trimmed, the
  // no-break space at the start stays, which leaves two of three units.
  WideString nbsp(u"\u00a0x\u3000");
  nbsp.trim();
  EXPECT_EQ(nbsp.length(), 2);
  EXPECT_EQ(nbsp.charAt(0), 0xA0);
  // Case changes touch the plain letters but leave U+00E9 as it is in both directions.
  WideString mixed(u"aZ\u00e9");
  mixed.toUpper();
  EXPECT_EQ(mixed.compare(u"AZ\u00e9"), 0);
  mixed.toLower();
  EXPECT_EQ(mixed.compare(u"az\u00e9"), 0);
}

TEST(WideString, Format) {
  WideString s;
  s.format(u"%010d", {42});
  EXPECT_EQ(utf8(s), "0000000042");
  // The width 8 counts the digits alone; the "0x" before them is ordinary format text.
  s.format(u"Punting.  #%d,  Error 0x%08x", {1, 8});
  EXPECT_EQ(utf8(s), "Punting.  #1,  Error 0x00000008");
  s.format(u"%d|%s|%%", {-12, u"x"});
  EXPECT_EQ(utf8(s), "-12|x|%");
  // The argument holds only a pointer; the temporary string behind it lives until the end of this
  // statement, which is long enough for the call.
  s.format(u"%s", {std::u16string(250, u'a').c_str()});
  EXPECT_EQ(s.length(), 250);
  // A null format still replaces the earlier 250 units, leaving the text empty.
  s.format(nullptr, {});
  EXPECT_TRUE(s.isEmpty());
}

TEST(WideString, AdoptReleaseAndSelfAppend) {
  WideString s(u"abc");
  // Ownership passes through raw to t, whose destructor frees the buffer, so the test must not
  // free it.
  char16_t* raw = s.release();
  EXPECT_TRUE(s.isEmpty());
  WideString t;
  t.adopt(raw);
  EXPECT_EQ(utf8(t), "abc");
  // Source and destination are one object here, so growing the buffer must not lose the units
  // still to be copied.
  t.append(t);
  EXPECT_EQ(utf8(t), "abcabc");
  t = t.substring(1, 2);
  EXPECT_EQ(utf8(t), "bc");
}

TEST(WideString, PercentByteAndUnitString) {
  EXPECT_EQ(utf8(percentByte(0xE9)), "%e9");
  EXPECT_EQ(utf8(percentByte(0x1F)), "%1f");
  EXPECT_EQ(unitString(u'q').length(), 1);
}

TEST(TextRules, ReadInteger) {
  struct Case { const char16_t* text; int32_t value; };
  // Values out of range stop at the nearest limit of 32 bits. A blank between sign and digits ends
  // the reading, so "- 1" gives 0.
  const Case cases[] = {
      {u"12abc", 12}, {u"abc", 0}, {u" \t-12abc", -12}, {u"+7", 7}, {u"", 0},
      {u"99999999999", 2147483647}, {u"-99999999999", -2147483647 - 1}, {u"- 1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readInteger(c.text, std::char_traits<char16_t>::length(c.text)), c.value)
        << utf8(std::u16string(c.text));
  }
}

TEST(TextRules, ReadNumber) {
  struct Case { const char16_t* text; double value; };
  // The longest valid prefix counts: "1e" drops the exponent without digits, and "0x10" stops
  // after its first 0. The comparison is exact, so decimals such as 20.01 must round to the same
  // double as the compiler's literal.
  const Case cases[] = {
      {u"15.5", 15.5}, {u"12abc", 12}, {u" -3e2x", -300}, {u".5", 0.5}, {u"5.", 5},
      {u"inf", 0}, {u"nan", 0}, {u"0x10", 0}, {u"1e", 1}, {u"20.01", 20.01},
      {u"9.99", 9.99}, {u"", 0}, {u".", 0}, {u"1e400", HUGE_VAL},
      {u"0.1", 0.1}, {u"123456789012345678901234", 123456789012345678901234.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readNumber(c.text, std::char_traits<char16_t>::length(c.text)), c.value)
        << utf8(std::u16string(c.text));
  }
}

}  // namespace
}  // namespace tabulo
