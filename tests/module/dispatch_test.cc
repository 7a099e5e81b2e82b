// Dispatch through the real exports, synchronous and asynchronous, with the
// framework's failure codes. Uses the test build of the module, which has
// test-only commands and can be told to fail thread creation.
#include <algorithm>
#include <thread>

#include "module/module_test_base.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace tabulo::testing {
namespace {

using Events = std::vector<std::pair<std::u16string, std::u16string>>;

class DispatchTest : public TestModuleTest {
 protected:
  void SetUp() override {
    TestModuleTest::SetUp();
    ASSERT_NE(host_.handle(), 0);
    ASSERT_EQ(module().set(u"Plugin_Window", utf16(std::to_string(host_.handle()))), 0);
    ASSERT_EQ(module().onLoad(u"lib"), 0);
  }

  Events waitForEvents(size_t count) { return EventSink::events(host_.waitFor(count)); }

  EventSink host_;
};

TEST_F(DispatchTest, SynchronousExchange) {
  TempFile table(numberedTable(42));
  ASSERT_EQ(call(u"lib.load", {u"", u"path", table.widePath()}), 0);
  std::u16string results;
  EXPECT_EQ(module().dispatchSync(
                u"lib.rowCount,000000000300000000000000000006result0000000001n", &results),
            0);
  EXPECT_EQ(results, u"00000000020000000001n000000000242");
}

TEST_F(DispatchTest, RefusedCallsLeaveTheResultsAlone) {
  struct Case { std::u16string aliasAndCommand; int32_t code; };
  const Case cases[] = {{u"nosuch.find", -2}, {u"lib.nosuch", -3}, {u"lib.testAsyncOnly", -5}};
  for (const Case& c : cases) {
    std::u16string results = u"untouched";
    EXPECT_EQ(module().dispatchSync(request(c.aliasAndCommand, {u"rc"}), &results), c.code);
    EXPECT_EQ(results, u"untouched");
    EXPECT_EQ(module().dispatch(request(c.aliasAndCommand, {u"rc"})), 0);
  }
  // Asynchronously the codes travel as events; -5 does not apply.
  EXPECT_EQ(waitForEvents(3), (Events{{u"rc", u"-2"}, {u"rc", u"-3"}, {u"rc", u"0"}}));
}

TEST_F(DispatchTest, CommandNamesIgnoreCaseAndBlanks) {
  EXPECT_EQ(output(u"lib. ROWcount "), u"0");
}

TEST_F(DispatchTest, EmptyReturnTargetDeliversOutputsButNoCode) {
  EXPECT_EQ(module().dispatch(request(u"lib.testEcho", {u"", u"result", u"r"})), 0);
  EXPECT_EQ(module().dispatch(request(u"lib.testEcho", {u"done", u"result", u""})), 0);
  waitForEvents(3);
  platform::sleepMilliseconds(50);
  EXPECT_EQ(EventSink::events(host_.received()),
            (Events{{u"r", u"first"}, {u"r", u"second"}, {u"done", u"7"}}));
}

TEST_F(DispatchTest, SynchronousResultsKeepTheLastOutput) {
  std::vector<std::u16string> outputs;
  EXPECT_EQ(call(u"lib.testEcho", {u"", u"result", u"n"}, &outputs), 7);
  EXPECT_EQ(outputs, (std::vector<std::u16string>{u"n", u"second"}));
  EXPECT_EQ(call(u"lib.testEcho", {u""}, &outputs), 7);
  EXPECT_TRUE(outputs.empty());
  EXPECT_EQ(module().dispatchSync(request(u"lib.testEcho", {u""}), nullptr), 7);
}

TEST_F(DispatchTest, ExceptionsBecomeCodesAndKeepEarlierOutputs) {
  std::vector<std::u16string> outputs;
  EXPECT_EQ(call(u"lib.testThrow", {u"", u"result", u"n"}, &outputs), -1);
  EXPECT_EQ(outputs, (std::vector<std::u16string>{u"n", u"before"}));
  EXPECT_EQ(call(u"lib.testComError", {u"", u"result", u"n"}, &outputs), -4);
  EXPECT_EQ(outputs, (std::vector<std::u16string>{u"n", u"before"}));
}

TEST_F(DispatchTest, ThreadCreationRetriesWithTraceLines) {
  EventSink monitor("ThunderRT6FormDC", "monitor");
  EventSink marker("ThunderRT6PictureBoxDC", "6E9283A435E84D2093E7A75619154548", monitor.handle());
  auto traceTexts = [&](size_t count) {
    std::vector<std::u16string> texts;
    for (const auto& m : monitor.waitFor(count)) {
      const auto items = decode(m.body.substr(32));
      if (items.size() == 2 && items[0] == u"Text") texts.push_back(items[1]);
    }
    return texts;
  };

  ASSERT_EQ(module().set(u"Test_FailThreadCreations", u"3"), 0);
  EXPECT_EQ(output(u"lib.rowCount"), u"0");
  EXPECT_EQ(traceTexts(4), (std::vector<std::u16string>{
                               u"Punting.  #1,  Error 0x00000008", u"Punting.  #2,  Error 0x00000008",
                               u"Punting.  #3,  Error 0x00000008",
                               u"*********************  Punted 3 times"}));

  ASSERT_EQ(module().set(u"Test_FailThreadCreations", u"10"), 0);
  std::u16string results = u"untouched";
  EXPECT_EQ(module().dispatchSync(request(u"lib.rowCount", {u"", u"result", u"n"}), &results), -6);
  EXPECT_EQ(results, u"0000000000");
  const auto texts = traceTexts(16);
  ASSERT_EQ(texts.size(), 16u);
  EXPECT_EQ(texts[13], u"Punting.  #13,  Error 0x00000008");
  EXPECT_EQ(texts[14], u"*********************  Punted 10 times");
  EXPECT_EQ(texts[15], u"Problem creating a thread!  Failure #1");

  ASSERT_EQ(module().set(u"Test_FailThreadCreations", u"10"), 0);
  EXPECT_EQ(module().dispatch(request(u"lib.rowCount", {u"rc"})), -6);
  EXPECT_EQ(waitForEvents(1), (Events{{u"rc", u"-6"}}));
}

TEST_F(DispatchTest, PendingCommandsAreCounted) {
  ASSERT_EQ(module().onLoad(u"other"), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"a", u"millis", u"300"})), 0);
  ASSERT_EQ(module().dispatch(request(u"other.testEcho", {u"b", u"millis", u"300"})), 0);
  std::u16string text;
  EXPECT_EQ(module().get(u"Plugin_Commands_Pending", &text), 2);
  EXPECT_EQ(text, u"2");
  waitForEvents(2);
  for (int i = 0; i < 100 && module().get(u"Plugin_Commands_Pending", &text) != 0; ++i) {
    platform::sleepMilliseconds(10);
  }
  EXPECT_EQ(text, u"0");
}

TEST_F(DispatchTest, CallsToOneAliasRunInDispatchOrder) {
  TempFile table(numberedTable(10));
  // A slow first call must not let the later ones overtake it.
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"0", u"millis", u"100"})), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.load", {u"1", u"path", table.widePath()})), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.addPattern", {u"2", u"fieldName", u"genre", u"pattern", u"fantasy"})), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.find", {u"3"})), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.found", {u"4", u"result", u"found"})), 0);
  EXPECT_EQ(waitForEvents(6), (Events{{u"0", u"7"}, {u"1", u"0"}, {u"2", u"0"}, {u"3", u"0"},
                                      {u"found", u"5"}, {u"4", u"0"}}));
}

// Calls that wait for their alias's turn hold no thread: ten thousand of
// them behind a slow one add one thread to the process, run in order, and
// are counted as pending until each has ended. Synchronous calls from
// other threads wait in the same line.
TEST_F(DispatchTest, QueuedCallsWaitWithoutThreads) {
  const int32_t before = platform::currentThreadCount();
  // Long enough that all are still waiting when counted, even under a
  // sanitizer or an emulator.
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"slow", u"millis", u"3000"})), 0);
  constexpr int kQueued = 10000;
  for (int i = 0; i < kQueued; ++i) {
    ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {utf16(std::to_string(i))})), 0);
  }
  std::u16string syncResult;
  std::thread synchronous([&] {
    module().dispatchSync(request(u"lib.testEcho", {u"", u"result", u"sync"}), &syncResult);
  });
  platform::sleepMilliseconds(100);
  const int32_t during = platform::currentThreadCount();
  std::u16string pending;
  module().get(u"Plugin_Commands_Pending", &pending);
  EXPECT_EQ(pending, utf16(std::to_string(kQueued + 2)));
  // The process's own threads: the slow call's, the synchronous caller, and
  // at most the delivery worker and the event sink's, which may start late.
  if (before > 0) {
    EXPECT_LE(during - before, 4) << before << " threads before, " << during << " during";
  }

  // Each queued call reports its code under its own target, in dispatch order.
  const Events events = waitForEvents(1 + kQueued);
  synchronous.join();
  ASSERT_EQ(events.size(), 1u + kQueued);
  EXPECT_EQ(events[0], (Events::value_type{u"slow", u"7"}));
  for (int i = 0; i < kQueued; ++i) {
    ASSERT_EQ(events[1 + i], (Events::value_type{utf16(std::to_string(i)), u"7"})) << i;
  }
  EXPECT_NE(syncResult.find(u"second"), std::u16string::npos);
  for (int i = 0; i < 100 && module().get(u"Plugin_Commands_Pending", &pending) == 0 && pending != u"0"; ++i) {
    platform::sleepMilliseconds(10);
  }
  EXPECT_EQ(pending, u"0");
}

// Calls still waiting in line when their alias is unloaded, or loaded
// afresh, do not run: each reports -2. The call that runs ends as it would.
TEST_F(DispatchTest, CallsWaitingForAnUnloadedAliasReportMinusTwo) {
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"running", u"millis", u"300"})), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"waiting1"})), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.rowCount", {u"waiting2"})), 0);
  std::u16string syncResult = u"untouched";
  int32_t syncCode = 0;
  std::thread synchronous([&] {
    syncCode = module().dispatchSync(request(u"lib.testEcho", {u"", u"result", u"r"}), &syncResult);
  });
  platform::sleepMilliseconds(50);
  ASSERT_EQ(module().onUnload(u"lib"), 0);
  synchronous.join();
  EXPECT_EQ(syncCode, -2);
  EXPECT_EQ(waitForEvents(3),
            (Events{{u"running", u"7"}, {u"waiting1", u"-2"}, {u"waiting2", u"-2"}}));

  // Loaded afresh: the new instance's calls run, the old one's waiting ones do not.
  ASSERT_EQ(module().onLoad(u"lib"), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"old", u"millis", u"300"})), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"old-waiting"})), 0);
  ASSERT_EQ(module().onLoad(u"lib"), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"new"})), 0);
  const Events events = waitForEvents(6);
  ASSERT_EQ(events.size(), 6u);
  const Events last(events.begin() + 3, events.end());
  EXPECT_NE(std::find(last.begin(), last.end(), Events::value_type{u"old", u"7"}), last.end());
  EXPECT_NE(std::find(last.begin(), last.end(), Events::value_type{u"old-waiting", u"-2"}), last.end());
  EXPECT_NE(std::find(last.begin(), last.end(), Events::value_type{u"new", u"7"}), last.end());
}

// A window whose text reaches the longest string a buffer holds: one row of
// 32,767 units selected 65,536 times gives 2^31 - 1 units, which fit, but the
// result list or host event around them does not. The call ends with -1,
// nothing is written, and the alias goes on. On 32 bits the text itself
// cannot be allocated, with the same outcome.
TEST_F(DispatchTest, AWindowTooLongForAStringEndsWithMinusOne) {
  TempFile table("A\n" + std::string(32767, 'x') + "\n");
  ASSERT_EQ(call(u"lib.load", {u"", u"path", table.widePath()}), 0);
  std::u16string fields = u"A";
  for (int i = 1; i < 65536; ++i) fields += u",A";
  const std::vector<std::u16string> browse = {u"rc",    u"start",     u"0",    u"count",
                                              u"1",     u"fieldList", fields,  u"result",
                                              u"rows"};
  std::u16string results = u"untouched";
  EXPECT_EQ(module().dispatchSync(request(u"lib.browse", browse), &results), -1);
  // The list that cannot be built is never written; a command that failed
  // on its own (the text could not be allocated) hands back the empty list.
  EXPECT_TRUE(results == u"untouched" || results == u"0000000000") << utf8(results.substr(0, 20));
  EXPECT_EQ(module().dispatch(request(u"lib.browse", browse)), 0);
  // Building 4 GiB of text takes a while in slow builds.
  EXPECT_EQ(EventSink::events(host_.waitFor(1, std::chrono::seconds(180))),
            (Events{{u"rc", u"-1"}}));
  EXPECT_EQ(output(u"lib.rowCount"), u"1");
}

TEST_F(DispatchTest, UnloadWhileACommandRunsKeepsItsEngineAlive) {
  TempFile table(numberedTable(10));
  ASSERT_EQ(call(u"lib.load", {u"", u"path", table.widePath()}), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"slow", u"millis", u"100"})), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.rowCount", {u"rc", u"result", u"rows"})), 0);
  EXPECT_EQ(module().onUnload(u"lib"), 0);
  // The running call ends on its engine; the one waiting behind it does not run.
  EXPECT_EQ(waitForEvents(2), (Events{{u"slow", u"7"}, {u"rc", u"-2"}}));
}

}  // namespace
}  // namespace tabulo::testing
