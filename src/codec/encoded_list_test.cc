/*
 * Checks the list format in both directions, the splitting of requests and the building of result
 * lists. Most tests compare exact texts, so a change in field width, padding or element order
 * shows up at once. The decoding cases also fix what damaged input yields: a list of the declared
 * size, with elements cut short or empty.
 */
#include "codec/encoded_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace tabulo {
namespace {

// Expands the trailing run of empty elements one by one, so it suits small counts only; the test
// with the huge count inspects the DecodedList directly.
std::vector<std::u16string> decodeAll(const std::u16string& text, int32_t start = 0) {
  DecodedList list;
  decodeList(text.data(), static_cast<int32_t>(text.size()), start, &list);
  std::vector<std::u16string> out;
  for (int64_t i = 0; i < list.size(); ++i) {
    const WideString e = list.at(i);
    // The length is passed explicitly so that zero units inside an element survive the copy.
    out.emplace_back(e.buffer(), e.length());
  }
  return out;
}

TEST(EncodedList, EncodesExactly) {
  EXPECT_EQ(testing::utf8(encodeList({WideString(u"x")})), "00000000010000000001x");
  EXPECT_EQ(testing::utf8(encodeList({WideString(u"ab"), WideString()})),
            "00000000020000000002ab0000000000");
}

TEST(EncodedList, DecodesShortCutOffAndGarbledInput) {
  using V = std::vector<std::u16string>;
  // In the case "12" the count field is only two units long and still reads as 12, giving twelve
  // empty elements. In "garbage!!!" the count reads as 0, so the valid-looking element after it is
  // ignored.
  struct Case { std::u16string text; V want; };
  const Case cases[] = {
      {u"0000000000", V{}},
      {u"", V{}},
      {u"00000000020000000003abc", V{u"abc", u""}},
      {u"00000000010000000005ab", V{u"ab"}},
      {u"12", V(12, u"")},
      {u"-000000001", V{}},
      {u"garbage!!!0000000001x", V{}},
      {u"00000000020000000014a0000000001.,b", V{u"a0000000001.,b", u""}},
      // A length field that is not a number reads as 0: an empty element,
      // and the next field is looked for ten units further on.
      {u"0000000002xxxxxxxxxx0000000001c", V{u"", u"c"}},
      {u"0000000003-000000001abc", V{u"abc", u"", u""}},
      {std::u16string(u"0000000002-000000001ab\0cd", 25), V{u"ab", u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeAll(c.text), c.want) << testing::utf8(c.text);
}

TEST(EncodedList, RoundTripsAnyUnits) {
  // These 16 units include both request separators, an accented letter, a zero unit and a run of
  // zeros like those in a length field. None of them may affect the decoding.
  const std::u16string tricky(u"a,b.c\u00e9\u0000" "0000000001", 16);
  // ListItem only borrows its text. The temporaries live until the end of this full expression, by
  // which time encodeList has copied them into its result.
  const WideString encoded = encodeList({WideString(tricky.data(), 16), WideString(u""), WideString(u"z")});
  EXPECT_EQ(decodeAll(std::u16string(encoded.buffer(), encoded.length())),
            (std::vector<std::u16string>{tricky, u"", u"z"}));
}

TEST(EncodedList, HostileCountsStayCheap) {
  DecodedList list;
  const std::u16string text = u"2147483647";
  decodeList(text.data(), 10, 0, &list);
  EXPECT_EQ(list.size(), 2147483647);
  // The count is held as a number; no element may be stored for it.
  EXPECT_TRUE(list.texts.empty());
  const ParsedRequest request = parseRequest(u"lib.rowCount,2147483647", 23);
  EXPECT_TRUE(request.returnTarget.isEmpty());
  // Over two thousand million empty elements must collapse into a single empty pair.
  ASSERT_EQ(request.parameters.size(), 1u);
  EXPECT_TRUE(request.parameters[0].first.isEmpty());
}

TEST(Requests, SplitAliasCommandTargetAndPairs) {
  struct Case {
    std::u16string text;
    const char* alias;
    const char* command;
    const char* target;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // The cases cover a missing list, a second dot, a name without a value, a missing dot, and white
  // space on either side of the command part.
  const Case cases[] = {
      {u"lib.load", "lib", "load", "", {}},
      {u" lib.a.b,0000000000", "lib", "a.b", "", {}},
      {u"lib.load,00000000030000000002rc0000000004path0000000009books.txt", "lib", "load", "rc",
       {{"path", "books.txt"}}},
      {u"lib.x,00000000020000000002rc0000000004path", "lib", "x", "rc", {{"path", ""}}},
      {u"nodot", "nodot", "", "", {}},
      {u"a.b, \t00000000010000000001t", "a", "b", "t", {}},
  };
  for (const Case& c : cases) {
    const ParsedRequest r = parseRequest(c.text.data(), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(testing::utf8(r.alias), c.alias) << testing::utf8(c.text);
    EXPECT_EQ(testing::utf8(r.command), c.command) << testing::utf8(c.text);
    EXPECT_EQ(testing::utf8(r.returnTarget), c.target) << testing::utf8(c.text);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [n, v] : r.parameters) pairs.emplace_back(testing::utf8(n), testing::utf8(v));
    EXPECT_EQ(pairs, c.pairs) << testing::utf8(c.text);
  }
}

TEST(ResultList, KeepsTheMostRecentValueOfEachTarget) {
  // Deliveries (A,1), (B,2), (A,3), handed over most recent first.
  const std::vector<std::pair<WideString, WideString>> pairs = {
      {WideString(u"A"), WideString(u"3")},
      {WideString(u"B"), WideString(u"2")},
      {WideString(u"A"), WideString(u"1")}};
  // The leading count is 4 because two targets remain with one name and one value each; the older
  // value of A is gone.
  EXPECT_EQ(testing::utf8(buildResultList(pairs)),
            "00000000040000000001A000000000130000000001B00000000012");
  EXPECT_EQ(testing::utf8(buildResultList({})), "0000000000");
}

// The version that may take the texts writes the same lists.
TEST(ResultList, TakingTheTextsGivesTheSameList) {
  using Pairs = std::vector<std::pair<WideString, WideString>>;
  const std::vector<Pairs> cases = {
      {},
      {{WideString(u"Result"), WideString(u"a\tb\nc")}},
      {{WideString(u"Result"), WideString()}},
      {{WideString(), WideString(u"value")}},
      {{WideString(u"A"), WideString(u"3")}, {WideString(u"B"), WideString(u"2")},
       {WideString(u"A"), WideString(u"1")}},
  };
  // The cases with one pair exercise the path that reuses the value's buffer, including an empty
  // value and an empty name. The empty case and the one with three pairs go through the copying
  // overload.
  for (const Pairs& pairs : cases) {
    // The call below may empty the texts it is given, so it gets a copy and the original still
    // serves for the expected list.
    Pairs taken = pairs;
    EXPECT_EQ(testing::utf8(buildResultList(std::move(taken))), testing::utf8(buildResultList(pairs)));
  }
}

}  // namespace
}  // namespace tabulo
