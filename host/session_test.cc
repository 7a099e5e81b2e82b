// The host library against the built module: loading, calls both ways,
// awaiting by return target, monikers and aliases.
#include "host/session.h"

#include <gtest/gtest.h>

#include "host/host_test_support.h"

namespace tabulo::host {
namespace {

using std::chrono::milliseconds;

// An upper limit only: await() comes back as soon as the return code arrives, so a passing run
// does not take this long.
constexpr auto kPatience = milliseconds(10000);

// GoogleTest builds a new fixture for each test, so every test starts with its own session and no
// state left by another. SetUp() writes a table with a header and two rows, opens the module and
// loads the alias lib, but leaves loading the table to the tests that need it.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = testing::writeTestFile("shelf.tsv",
                                    "Title\tPrice\nSalt Road\t12.50\nStar Harbor\t9.99\n");
    std::string error;
    ASSERT_TRUE(session_.open(TABULO_MODULE_PATH, &error)) << error;
    ASSERT_EQ(session_.loadAlias(u"lib"), 0);
  }

  // Leaves the return target empty; a test that wants to await the call sets returnTarget on the
  // copy it gets.
  Request request(const char16_t* command, std::vector<std::pair<Text, Text>> parameters = {}) {
    Request r{u"lib", command, Text(), std::move(parameters)};
    return r;
  }

  Text tablePath() const { return widen(table_); }

  std::string table_;
  Session session_;
};

TEST_F(SessionTest, OpensTheModuleNamesItsWindowAndReadsTheManifest) {
  EXPECT_EQ(session_.manifest().pluginName(), u"Tabulo");
  EXPECT_EQ(session_.manifest().commands().size(), 12u);
  Text window;
  session_.property(u"Plugin_Window", &window);
  // The property holds the window handle as decimal text, so the handle is converted before
  // comparing.
  EXPECT_EQ(window, decimal(static_cast<int64_t>(session_.events().handle())));
  EXPECT_EQ(session_.errorMessage(5), u"The specified file could not be loaded.");
  EXPECT_EQ(session_.errorMessage(42), u"");
}

TEST_F(SessionTest, OpenFailsWithAReason) {
  // A second session, so that the failed open leaves the fixture's session alone.
  Session other;
  std::string error;
  EXPECT_FALSE(other.open((testing::testFolder() / "no-such-module").string(), &error));
  EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
  EXPECT_FALSE(other.isOpen());
}

TEST_F(SessionTest, SynchronousCallsReturnTheCodeAndTheOutputs) {
  EXPECT_EQ(session_.call(request(u"load", {{u"path", tablePath()}})).code, 0);

  // The request names no output, so routeOutputs() must add the single pair for result; without it
  // the count would have no target to arrive under.
  Request count = request(u"rowCount");
  session_.routeOutputs(&count, u"");
  ASSERT_EQ(count.parameters.size(), 1u);
  const CallResult counted = session_.call(count);
  EXPECT_EQ(counted.code, 0);
  // An assertion that ends the test, because the next line dereferences the pointer.
  ASSERT_NE(counted.output(u"result"), nullptr);
  EXPECT_EQ(*counted.output(u"result"), u"2");

  // A target of the caller's choosing, and a failing call with no outputs.
  const CallResult rows = session_.call(request(u"browse", {{u"fieldList", u"title"}, {u"RESULT", u"rows"}}));
  // Parameter names match in any letter case, so RESULT routes the output to rows. Both titles
  // come as one delivery, joined by a line feed.
  EXPECT_EQ(rows.outputs, (std::vector<Delivery>{{u"rows", u"Salt Road\nStar Harbor"}}));
  const CallResult refused = session_.call(request(u"browse", {{u"count", u"0"}, {u"result", u"r"}}));
  EXPECT_EQ(refused.code, 4);
  EXPECT_TRUE(refused.outputs.empty());
  EXPECT_EQ(session_.call(Request{u"nosuch", u"rowCount", Text(), {}}).code, -2);
}

TEST_F(SessionTest, AsynchronousCallsAreAwaitedByTheirReturnTarget) {
  Request load = request(u"load", {{u"path", tablePath()}});
  load.returnTarget = u"loaded";
  Request count = request(u"rowCount", {{u"result", u"n"}});
  count.returnTarget = u"counted";
  Request bad = request(u"browse", {{u"count", u"0"}, {u"result", u"rows"}});
  bad.returnTarget = u"bad";
  const PendingCall first = session_.start(load);
  // Started without waiting for the load. The count of 2 expected below holds only if the module
  // finishes the load first, so this also checks that calls on one alias run in the order they
  // were started.
  const PendingCall second = session_.start(count);
  const PendingCall third = session_.start(bad);
  EXPECT_EQ(second.outputTargets, std::vector<Text>{u"n"});

  // Awaited in any order; each call gets exactly its own events.
  CallResult result;
  ASSERT_TRUE(session_.await(third, kPatience, &result));
  EXPECT_EQ(result.code, 4);
  EXPECT_TRUE(result.outputs.empty());
  ASSERT_TRUE(session_.await(second, kPatience, &result));
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.outputs, (std::vector<Delivery>{{u"n", u"2"}}));
  // The same result object held the pair (n, 2) from the call before; the empty outputs expected
  // here show that await() replaces old contents.
  ASSERT_TRUE(session_.await(first, kPatience, &result));
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(result.outputs.empty());

  // A refused call reports too; one without a return target cannot be
  // awaited, and a target that never comes times out.
  Request refused{u"nosuch", u"find", u"gone", {}};
  ASSERT_TRUE(session_.await(session_.start(refused), kPatience, &result));
  EXPECT_EQ(result.code, -2);
  EXPECT_FALSE(session_.await(session_.start(request(u"find")), kPatience, &result));
  PendingCall never = session_.start(request(u"find"));
  // Changed after the start, so the module was never told this target and no event can carry it.
  // The short limit keeps the wait for the timeout brief.
  never.returnTarget = u"never";
  EXPECT_FALSE(session_.await(never, milliseconds(50), &result));
  EXPECT_EQ(session_.events().foreignMessages(), 0u);
}

TEST_F(SessionTest, MonikersAndAliases) {
  EXPECT_EQ(session_.setMoniker(u"%here%", widen(testing::testFolder().string())), 0);
  // The moniker matches in any letter case and the file name follows it with no separator. The
  // bare name in the next call finds nothing and gives 5, the code for a file that could not be
  // loaded.
  EXPECT_EQ(session_.call(request(u"load", {{u"path", u"%HERE%shelf.tsv"}})).code, 0);
  EXPECT_EQ(session_.call(request(u"load", {{u"path", u"shelf.tsv"}})).code, 5);

  // Blanks around an alias are dropped and letter case is ignored: " Second " is then found as
  // second and unloaded as SECOND.
  EXPECT_EQ(session_.loadAlias(u" Second "), 0);
  EXPECT_TRUE(session_.isLoaded(u"second"));
  EXPECT_TRUE(session_.isLoaded(u"LIB"));
  EXPECT_EQ(session_.aliases().size(), 2u);
  EXPECT_EQ(session_.unloadAlias(u"SECOND"), 0);
  // The alias is already gone, so a repeated unload gives 1 instead of 0.
  EXPECT_EQ(session_.unloadAlias(u"second"), 1);
  // The module keys aliases in upper case, so lib from SetUp() is listed as LIB.
  EXPECT_EQ(session_.aliases(), std::vector<Text>{u"LIB"});
}

}  // namespace
}  // namespace tabulo::host
