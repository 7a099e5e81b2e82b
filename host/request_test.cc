// Requests, result lists and host events as a host builds and reads them.
#include "host/request.h"

#include <gtest/gtest.h>

namespace tabulo::host {
namespace {

TEST(RequestTest, EncodesTheRequestFormat) {
  const Request request{u"lib", u"load", u"rc", {{u"path", u"books.txt"}}};
  // Three elements follow the comma: "rc" with length 2, "path" with length 4 and "books.txt" with
  // length 9.
  EXPECT_EQ(request.encode(),
            u"lib.load,00000000030000000002rc0000000004path0000000009books.txt");
  // An empty return target still takes up its ten zeros, or the name after it would be read as the
  // target.
  const Request bare{u"lib", u"rowCount", u"", {{u"result", u"n"}}};
  EXPECT_EQ(bare.encode(), u"lib.rowCount,000000000300000000000000000006result0000000001n");
}

TEST(RequestTest, ElementsRoundTrip) {
  // These include a text that looks like a length field, one with a zero unit inside, whose size 9
  // must be given explicitly, and one with a surrogate pair, which counts as two units.
  const std::vector<std::vector<Text>> cases = {
      {},
      {u""},
      {u"ab", u""},
      {u"0000000001", u"a,b.c", Text(u"zero\0unit", 9)},
      {Text(300, u'x'), u"\u00e9\U0001F600"},
  };
  for (const auto& elements : cases) {
    EXPECT_EQ(decodeElements(encodeElements(elements)), elements) << elements.size();
  }
  EXPECT_EQ(encodeElements({}), u"0000000000");
  EXPECT_EQ(encodeElements({u"ab", u""}), u"00000000020000000002ab0000000000");
}

TEST(RequestTest, ShortListsYieldTheDeclaredCountAndHostileCountsAreCapped) {
  EXPECT_EQ(decodeElements(u"00000000020000000003abc"), (std::vector<Text>{u"abc", u""}));
  // Even a count field shorter than ten digits is read as a number: 12 elements, all of them
  // empty.
  EXPECT_EQ(decodeElements(u"12").size(), 12u);
  EXPECT_EQ(decodeElements(u"2147483647", 5).size(), 5u);
  EXPECT_TRUE(decodeElements(u"").empty());
}

TEST(RequestTest, ResultListPairs) {
  // In 00000000013 the first ten digits are the length 1 and the last digit is the value "3".
  EXPECT_EQ(decodeResultList(u"00000000040000000001A000000000130000000001B00000000012"),
            (std::vector<Delivery>{{u"A", u"3"}, {u"B", u"2"}}));
  EXPECT_TRUE(decodeResultList(u"0000000000").empty());
}

TEST(RequestTest, HostEvents) {
  const Text body = encodeHostEvent({u"done", u"0"});
  // 32 units of tag, 10 of count, 10 + 4 for "done" and 10 + 1 for "0" make 67.
  EXPECT_EQ(body.size(), 67u);
  EXPECT_EQ(decodeHostEvent(body.data(), static_cast<uint32_t>(body.size() * 2)),
            (Delivery{u"done", u"0"}));
  // A trace line or a stranger's message is not a host event.
  const Text trace = u"EC42B487ABC84B7596BAD352123F45DA" + encodeElements({u"Text", u"x"});
  EXPECT_FALSE(decodeHostEvent(trace.data(), static_cast<uint32_t>(trace.size() * 2)));
  // Twenty bytes are ten units, less than the tag alone.
  EXPECT_FALSE(decodeHostEvent(body.data(), 20));
}

}  // namespace
}  // namespace tabulo::host
