// A search session from a host's point of view, synchronously and
// asynchronously, through the shipped module.
#include "module/module_test_base.h"

namespace tabulo::testing {
namespace {

// Rows chosen for their edge cases: "Warlock" contains "war" but has a price that is no number,
// and its author is padded with spaces.
const char* kBooks =
    "Title\tAuthor\tPrice\tGenre\n"
    "War and Peace\tTolstoy\t12.50\thistory\n"
    "The Hobbit\tTolkien\t9.99\tfantasy\n"
    "Star Wars\tLucas\t15\tfantasy\n"
    "Warlock\t Smith \tabc\thorror\n"
    "Peace Talks\tButcher\t20\tfantasy\n";

class SearchSessionTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(module().onLoad(u"books"), 0);
  }
  // Created anew for each test, since googletest builds a fresh fixture object every time.
  TempFile table_{kBooks};
};

TEST_F(SearchSessionTest, Synchronous) {
  ASSERT_EQ(call(u"books.load", {u"", u"path", table_.widePath()}), 0);
  EXPECT_EQ(output(u"books.rowCount"), u"5");
  EXPECT_EQ(output(u"books.fields"), u"Title\tAuthor\tPrice\tGenre");
  EXPECT_EQ(call(u"books.addPattern", {u"", u"fieldName", u"title", u"pattern", u"*war*",
                                       u"exclusive", u"true"}),
            0);
  // The argument name, the padded field name and the match type are all spelled differently from
  // the table or the other calls, and must still be understood.
  EXPECT_EQ(call(u"books.addRange", {u"", u"FIELDNAME", u" price ", u"lowValue", u"10",
                                     u"highValue", u"20", u"matchType", u"numrange"}),
            0);
  EXPECT_EQ(call(u"books.find", {u""}), 0);
  // "*war*" matches War and Peace, Star Wars and Warlock; the range keeps 12.50 and 15, while
  // "abc" is not in it.
  EXPECT_EQ(output(u"books.found"), u"2");
  // Columns come in the order of fieldList, not in that of the table.
  EXPECT_EQ(output(u"books.results", {u"fieldList", u"Price,title"}),
            u"12.50\tWar and Peace\n15\tStar Wars");
  // start counts hits from 0, so 1 is the second hit, Star Wars.
  EXPECT_EQ(output(u"books.results", {u"start", u"1", u"count", u"1", u"fieldList", u"Author"}),
            u"Lucas");

  // Non-exclusive alternatives widen the search.
  EXPECT_EQ(call(u"books.reset", {u""}), 0);
  EXPECT_EQ(call(u"books.addPattern", {u"", u"fieldName", u"Genre", u"pattern", u"HORROR",
                                       u"matchType", u"Exact"}),
            0);
  EXPECT_EQ(call(u"books.addPattern", {u"", u"fieldName", u"Title", u"pattern", u"the ?obbit"}), 0);
  EXPECT_EQ(call(u"books.find", {u""}), 0);
  // Hits follow table order, not the order of the criteria: The Hobbit (row 1) comes before
  // Warlock (row 3), although HORROR was added first. " Smith " comes back without its spaces.
  EXPECT_EQ(output(u"books.results", {u"fieldList", u"Author"}), u"Tolkien\nSmith");

  EXPECT_EQ(call(u"books.maxRows", {u"", u"number", u"2"}), 0);
  EXPECT_EQ(output(u"books.browse", {u"start", u"3", u"fieldList", u"title"}),
            u"Warlock\nPeace Talks");
  // browse walks the table and ignores the hits. No count is given, so maxRows limits it to two of
  // the five rows.
  EXPECT_EQ(output(u"books.browse", {u"fieldList", u"title"}), u"War and Peace\nThe Hobbit");

  // The unload command empties the table, yet the alias goes on answering.
  EXPECT_EQ(call(u"books.unload", {u""}), 0);
  EXPECT_EQ(output(u"books.rowCount"), u"0");
}

TEST_F(SearchSessionTest, CommandErrorCodes) {
  ASSERT_EQ(call(u"books.load", {u"", u"path", table_.widePath()}), 0);
  struct Case { std::u16string aliasAndCommand; std::vector<std::u16string> elements; int32_t code; };
  // Order matters: the failing loads come last because they empty the table, and the match type
  // cases need its fields to get 3 rather than 2. The third case has both a wrong field and a
  // wrong match type, and the field is reported.
  const Case cases[] = {
      {u"books.addPattern", {u"", u"fieldName", u"Nope", u"pattern", u"x"}, 2},
      {u"books.addPattern", {u"", u"fieldName", u"Title", u"pattern", u"x", u"matchType", u"Fuzzy"}, 3},
      {u"books.addRange", {u"", u"fieldName", u"Nope", u"matchType", u"Fuzzy"}, 2},
      {u"books.addRange", {u"", u"fieldName", u"Price", u"matchType", u"Exact"}, 3},
      {u"books.browse", {u"", u"count", u"0", u"result", u"r"}, 4},
      {u"books.results", {u"", u"start", u"-1", u"result", u"r"}, 4},
      {u"books.load", {u"", u"path", u"/no/such/file.tsv"}, 5},
      {u"books.load", {u""}, 5},
#if !defined(_WIN32)
      // Not a regular file: it would never end.
      {u"books.load", {u"", u"path", u"/dev/zero"}, 5},
#endif
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> outputs;
    EXPECT_EQ(call(c.aliasAndCommand, c.elements, &outputs), c.code) << utf8(c.aliasAndCommand);
    // A failing command returns no pairs at all, even where the request names a result.
    EXPECT_TRUE(outputs.empty()) << utf8(c.aliasAndCommand);
  }
  // The failed load emptied the engine.
  EXPECT_EQ(output(u"books.rowCount"), u"0");
}

TEST_F(SearchSessionTest, Asynchronous) {
  EventSink host;
  ASSERT_EQ(module().set(u"Plugin_Window", utf16(std::to_string(host.handle()))), 0);
  const std::vector<std::u16string> requests = {
      request(u"books.load", {u"loaded", u"path", table_.widePath()}),
      request(u"books.addPattern", {u"added", u"fieldName", u"Title", u"pattern", u"*war*",
                                    u"exclusive", u"TRUE"}),
      request(u"books.find", {u"searched"}),
      request(u"books.found", {u"counted", u"result", u"count"}),
      request(u"books.results", {u"listed", u"fieldList", u"Title", u"result", u"rows"}),
      request(u"books.browse", {u"browsed", u"count", u"0", u"result", u"rows"}),
  };
  // Code 0 here means that the request was taken; the browse with count 0 is accepted too and
  // reports its 4 later, as an event.
  for (const auto& r : requests) ASSERT_EQ(module().dispatch(r), 0);
  // Six requests make eight events: each sends its return code, and found and results send their
  // value first. The failing browse sends no "rows".
  const auto events = EventSink::events(host.waitFor(8));
  using Events = std::vector<std::pair<std::u16string, std::u16string>>;
  // Comparing the whole list also checks that the calls of one alias run in the order they were
  // dispatched; the find would otherwise miss the table or the pattern.
  EXPECT_EQ(events, (Events{{u"loaded", u"0"},
                            {u"added", u"0"},
                            {u"searched", u"0"},
                            {u"count", u"3"},
                            {u"counted", u"0"},
                            {u"rows", u"War and Peace\nStar Wars\nWarlock"},
                            {u"listed", u"0"},
                            {u"browsed", u"4"}}));
}

}  // namespace
}  // namespace tabulo::testing
