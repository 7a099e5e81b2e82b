// The exports as a host sees them: aliases, properties, the manifest.
#include <atomic>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

#include "module/module_test_base.h"
#include "platform/platform.h"

namespace tabulo::testing {
namespace {

using BoundaryTest = ModuleTest;

// The three spellings name one instance. The second unload finds nothing and returns 1; a request
// to the missing alias returns -2.
TEST_F(BoundaryTest, AliasesAreTrimmedAndCaseFolded) {
  EXPECT_EQ(module().onLoad(u" Books "), 0);
  EXPECT_EQ(output(u"books.rowCount"), u"0");  // reaches the loaded instance
  EXPECT_EQ(module().onUnload(u"BOOKS"), 0);
  EXPECT_EQ(module().onUnload(u"BOOKS"), 1);
  EXPECT_EQ(call(u"books.rowCount", {u""}), -2);
}

// A request reaches this alias with nothing before its dot. The last unload passes null after the
// empty string has removed the alias, hence 1.
TEST_F(BoundaryTest, EmptyAndNullAliasesAreOneAlias) {
  EXPECT_EQ(module().exports().onLoad(nullptr), 0);
  EXPECT_EQ(output(u".rowCount"), u"0");
  EXPECT_EQ(module().onUnload(u""), 0);
  EXPECT_EQ(module().exports().onUnload(nullptr), 1);
}

TEST_F(BoundaryTest, ReloadGivesAFreshInstance) {
  TempFile table(numberedTable(5));
  ASSERT_EQ(module().onLoad(u"t"), 0);
  ASSERT_EQ(call(u"t.load", {u"", u"path", table.widePath()}), 0);
  ASSERT_EQ(call(u"t.maxRows", {u"", u"number", u"2"}), 0);
  // Loading the alias again in another case replaces the instance, so its rows, field names and
  // limit of 2 are gone.
  EXPECT_EQ(module().onLoad(u"T"), 0);
  EXPECT_EQ(output(u"t.rowCount"), u"0");
  EXPECT_EQ(output(u"t.fields"), u"");
  // The row limit is back to 100: five rows would be cut to two otherwise.
  ASSERT_EQ(call(u"t.load", {u"", u"path", table.widePath()}), 0);
  ASSERT_EQ(call(u"t.find", {u""}), 0);
  const std::u16string rows = output(u"t.results");
  // Line feeds stand between rows and not after the last, so five rows show four; a limit still at
  // 2 would leave one.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), u'\n'), 4);
}

TEST_F(BoundaryTest, AliasListFollowsRegistryOrder) {
  for (const char16_t* alias : {u"a", u"b", u"r"}) module().onLoad(alias);
  std::u16string aliases;
  EXPECT_EQ(module().get(u"Plugin_Aliases", &aliases), 0);
  // The expected order is neither that of loading nor alphabetical, so a change in how the
  // registry orders its keys shows up here.
  EXPECT_EQ(aliases, u"R,A,B");
}

// Names match in any case, but a leading blank is not trimmed as it is for aliases: such a name
// counts as unknown and gives 1 with no text.
TEST_F(BoundaryTest, PropertiesAnswerByName) {
  struct Case { std::u16string name; std::u16string text; int32_t result; };
  const Case cases[] = {
      {u"plugin_name", u"Tabulo", 0},
      {u"PLUGIN_NAME", u"Tabulo", 0},
      {u" Plugin_Name", u"", 1},
      {u"Plugin_Version", u"21", 0},
      {u"Plugin_Author", u"Quorvik Inc.", 0},
      {u"Plugin_Description", u"A self-contained engine for simple search applications.", 0},
      {u"Min_Varnel_Ver", u"03.01.0000", 0},
      {u"Plugin_Window", u"0", 0},
      {u"Plugin_Commands_Pending", u"0", 0},
      {u"Plugin_Messages_Pending", u"0", 0},
      {u"Plugin_Commands",
       u"rowCount,maxRows,load,fields,addRange,reset,results,find,browse,addPattern,found,unload", 0},
      {u"Plugin_Aliases", u"", 0},
      {u"No_Such_Property", u"", 1},
  };
  for (const Case& c : cases) {
    std::u16string text;
    EXPECT_EQ(module().get(c.name, &text), c.result) << utf8(c.name);
    EXPECT_EQ(text, c.text) << utf8(c.name);
  }
}

// Leading blanks, a sign and digits are read up to the first other character, so " -12abc" is -12
// and "none" is 0. Get returns the number itself as its result, not a status. Setting the plugin's
// name is refused with 1 and leaves it as it was.
TEST_F(BoundaryTest, WindowPropertyReadsLikeAtol) {
  std::u16string text;
  EXPECT_EQ(module().set(u"plugin_window", u" -12abc"), 0);
  EXPECT_EQ(module().get(u"Plugin_Window", &text), -12);
  EXPECT_EQ(text, u"-12");
  EXPECT_EQ(module().set(u"Plugin_Window", u"123456"), 0);
  EXPECT_EQ(module().get(u"Plugin_Window", &text), 123456);
  EXPECT_EQ(text, u"123456");
  EXPECT_EQ(module().set(u"Plugin_Window", u"none"), 0);
  EXPECT_EQ(module().get(u"Plugin_Window", &text), 0);
  EXPECT_EQ(module().set(u"Plugin_Name", u"Other"), 1);
  EXPECT_EQ(module().get(u"Plugin_Name", &text), 0);
  EXPECT_EQ(text, u"Tabulo");
}

// A handle is as wide as a pointer. On a 32-bit host every handle at or
// above 2^31 reads back as a negative number, which names the same handle
// when set again; on 64 bits the number stays as given. The result of Get is
// 32 bits wide on both.
TEST_F(BoundaryTest, WindowHandlesAtAndAboveTwoToTheThirtyFirst) {
  const bool narrowHandles = sizeof(void*) == 4;
  // On 32 bits the number wraps by 2^32: 3000000000 - 4294967296 = -1294967296. One result column
  // serves both widths because Get returns the low 32 bits as a signed number.
  struct Case {
    const char16_t* set;
    const char16_t* narrowText;
    const char16_t* wideText;
    int32_t result;
  } cases[] = {
      {u"2147483647", u"2147483647", u"2147483647", 2147483647},
      {u"2147483648", u"-2147483648", u"2147483648", INT32_MIN},
      {u"3000000000", u"-1294967296", u"3000000000", -1294967296},
      {u"4294967295", u"-1", u"4294967295", -1},
      {u"-1294967296", u"-1294967296", u"-1294967296", -1294967296},
  };
  for (const Case& c : cases) {
    std::u16string text;
    ASSERT_EQ(module().set(u"Plugin_Window", c.set), 0);
    EXPECT_EQ(module().get(u"Plugin_Window", &text), c.result) << utf8(c.set);
    EXPECT_EQ(text, narrowHandles ? c.narrowText : c.wideText) << utf8(c.set);
    if (narrowHandles) {
      // What Get printed, set again, is the same handle.
      std::u16string again;
      ASSERT_EQ(module().set(u"Plugin_Window", text), 0);
      EXPECT_EQ(module().get(u"Plugin_Window", &again), c.result);
      EXPECT_EQ(again, text);
    }
  }
  ASSERT_EQ(module().set(u"Plugin_Window", u"0"), 0);
}

// Two unloads of one alias at once: exactly one removes it.
TEST_F(BoundaryTest, ConcurrentUnloadsOfOneAliasSucceedOnce) {
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(module().onLoad(u"twice"), 0);
    // Both threads spin on this flag so that the two unloads start as close together as possible.
    std::atomic<bool> go{false};
    // -9 is neither expected result, so a slot left unwritten fails the checks below.
    int32_t results[2] = {-9, -9};
    std::thread first([&] {
      while (!go.load()) {
      }
      results[0] = module().onUnload(u"twice");
    });
    std::thread second([&] {
      while (!go.load()) {
      }
      results[1] = module().onUnload(u"twice");
    });
    go.store(true);
    first.join();
    second.join();
    // A sum of 1 with a product of 0 leaves just 0 and 1, in either order; the sum alone would
    // also accept 3 and -2.
    ASSERT_EQ(results[0] + results[1], 1) << round;
    ASSERT_EQ(results[0] * results[1], 0) << round;
  }
}

TEST_F(BoundaryTest, MonikersRewriteFilePathsOnly) {
  TempFile table(numberedTable(3));
  const std::u16string path = table.widePath();
  const size_t slash = path.find_last_of(u"/\\");
  // The folder is cut without its separator, so the later load of %app% followed directly by the
  // file name works only if the module puts one in.
  const std::u16string folder = path.substr(0, slash);
  const std::u16string file = path.substr(slash + 1);
  ASSERT_EQ(module().set(u"Plugin_Moniker", encode({u"%app%", u"/nowhere"})), 0);
  // Lists hold moniker and folder in turn. An empty moniker does not stop the pair after it from
  // being taken, and the separate %data% setting below leaves %app% in place.
  ASSERT_EQ(module().set(u"Plugin_Moniker", encode({u"", u"/ignored", u"%app%", folder})), 0);
  ASSERT_EQ(module().set(u"Plugin_Moniker", encode({u"%data%", u"/other"})), 0);
  ASSERT_EQ(module().onLoad(u"t"), 0);
  // The later setting of '%app%' replaced the earlier folder.
  const std::u16string separator(1, platform::kPathSeparator);
  EXPECT_EQ(call(u"t.load", {u"", u"path", u"%APP%" + separator + file}), 0);
  EXPECT_EQ(output(u"t.rowCount"), u"3");
  EXPECT_EQ(call(u"t.load", {u"", u"path", u"%app%" + file}), 0);
  EXPECT_EQ(output(u"t.rowCount"), u"3");
  EXPECT_EQ(call(u"t.load", {u"", u"path", file}), 5);  // no moniker: relative to the process
}

TEST_F(BoundaryTest, ManifestMatchesTheGoldenText) {
  std::ifstream in(std::string(TABULO_SOURCE_DIR) + "/tests/data/manifest.golden", std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  std::u16string manifest;
  EXPECT_EQ(module().get(u"Plugin_Manifest", &manifest), 0);
  EXPECT_EQ(utf8(manifest), golden.str());
  // A second read must give the same text, so building the manifest may not use up or alter what
  // it is built from.
  std::u16string again;
  module().get(u"Plugin_Manifest", &again);
  EXPECT_EQ(again, manifest);
}

// A null request is not treated as an unknown alias: it returns 0 instead of -2, and the results
// pointer stays null instead of receiving an empty list.
TEST_F(BoundaryTest, NullRequestsReturnZeroAndTouchNothing) {
  EXPECT_EQ(module().exports().dispatch(nullptr), 0);
  platform::HostUnit* results = nullptr;
  EXPECT_EQ(module().exports().dispatchSync(nullptr, &results), 0);
  EXPECT_EQ(results, nullptr);
}

}  // namespace
}  // namespace tabulo::testing
