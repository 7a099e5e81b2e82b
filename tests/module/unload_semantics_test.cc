// What the host guide promises of unloading. OnUnload lets a running call
// end on its engine, and makes the calls still waiting in its line report
// -2 without running. Once every alias is unloaded and nothing is pending,
// the module can be unloaded and loaded again at once: the new one starts
// with no aliases, and nothing of the earlier round reaches its window.
#include <map>

#include "module/module_test_base.h"
#include "platform/thread.h"

namespace tabulo::testing {
namespace {

using UnloadSemanticsTest = TestModuleTest;

TEST_F(UnloadSemanticsTest, UnloadedAliasesStopWaitingCallsAndTheModuleGoesClean) {
  TempFile table(numberedTable(120000));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EventSink host;
    ASSERT_EQ(module().set(u"Plugin_Window", utf16(std::to_string(host.handle()))), 0);
    std::u16string aliases;
    module().get(u"Plugin_Aliases", &aliases);
    EXPECT_EQ(aliases, u"");
    ASSERT_EQ(module().onLoad(u"a"), 0);
    ASSERT_EQ(module().onLoad(u"b"), 0);
    for (const char16_t* target : {u"a0", u"a1", u"a2"}) {
      ASSERT_EQ(module().dispatch(request(u"a.load", {target, u"path", table.widePath()})), 0);
    }
    ASSERT_EQ(module().dispatch(request(u"b.testEcho", {u"b0", u"millis", u"200"})), 0);
    ASSERT_EQ(module().dispatch(request(u"b.load", {u"b1", u"path", table.widePath()})), 0);
    ASSERT_EQ(module().onUnload(u"a"), 0);
    ASSERT_EQ(module().onUnload(u"b"), 0);

    std::map<std::u16string, std::u16string> codes;
    for (const auto& [target, code] : EventSink::events(host.waitFor(5))) codes[target] = code;
    EXPECT_EQ(codes, (std::map<std::u16string, std::u16string>{
                         {u"a0", u"0"}, {u"a1", u"-2"}, {u"a2", u"-2"}, {u"b0", u"7"}, {u"b1", u"-2"}}));
    std::u16string pending;
    for (int i = 0; i < 1000 && module().get(u"Plugin_Commands_Pending", &pending) != 0; ++i) {
      platform::sleepMilliseconds(10);
    }
    EXPECT_EQ(pending, u"0");

    module_.reset();
    module_ = openModule(TABULO_TEST_MODULE_PATH);
    ASSERT_NE(module_, nullptr) << openError_;
    EventSink next;
    ASSERT_EQ(module().set(u"Plugin_Window", utf16(std::to_string(next.handle()))), 0);
    platform::sleepMilliseconds(200);
    EXPECT_TRUE(next.received().empty());
    EXPECT_EQ(host.received().size(), 5u);
  }
}

}  // namespace
}  // namespace tabulo::testing
