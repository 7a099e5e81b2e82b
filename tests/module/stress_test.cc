// Several host threads at once: loading, searching, reading windows, and
// loading and unloading aliases, synchronously and asynchronously. Nothing
// may crash, every asynchronous call's return code must arrive, and every
// command must have ended when the host is done.
#include <atomic>
#include <set>
#include <thread>

#include "module/module_test_base.h"
#include "platform/thread.h"

namespace tabulo::testing {
namespace {

using StressTest = ModuleTest;

TEST_F(StressTest, MixedLoadFromManyThreads) {
  EventSink host;
  ASSERT_EQ(module().set(u"Plugin_Window", utf16(std::to_string(host.handle()))), 0);
  TempFile table(numberedTable(2000));
  constexpr int kThreads = 4;
  constexpr int kRounds = 60;
  std::atomic<int> asyncCalls{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::u16string alias = u"a" + utf16(std::to_string(t % 2));
      for (int round = 0; round < kRounds; ++round) {
        const std::u16string id = utf16(std::to_string(t) + "-" + std::to_string(round));
        module().onLoad(alias);
        std::u16string results;
        const int32_t loadCode = module().dispatchSync(
            request(alias + u".load", {u"", u"path", table.widePath()}), &results);
        // Another thread may unload the alias in between: -2 is fine.
        if (loadCode != 0 && loadCode != -2) ++failures;
        module().dispatch(request(alias + u".addPattern",
                                  {u"p" + id, u"fieldName", u"Genre", u"pattern", u"fan*"}));
        module().dispatch(request(alias + u".find", {u"f" + id}));
        module().dispatch(request(alias + u".results",
                                  {u"r" + id, u"count", u"5", u"result", u"rows" + id}));
        asyncCalls += 3;
        const int32_t browseCode = module().dispatchSync(
            request(alias + u".browse", {u"", u"start", u"10", u"count", u"3", u"result", u"x"}),
            &results);
        if (browseCode != 0 && browseCode != -2) ++failures;
        if (round % 7 == t) module().onUnload(alias);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);

  // Every asynchronous call reports its code under its own target.
  std::set<std::u16string> targets;
  for (int i = 0; i < 2000 && static_cast<int>(targets.size()) < asyncCalls.load(); ++i) {
    targets.clear();
    for (const auto& [target, value] : EventSink::events(host.received())) {
      if (target.rfind(u"rows", 0) != 0) targets.insert(target);
    }
    if (static_cast<int>(targets.size()) < asyncCalls.load()) platform::sleepMilliseconds(10);
  }
  EXPECT_EQ(static_cast<int>(targets.size()), asyncCalls.load());
  // A worker reports its code just before it unregisters itself.
  std::u16string pending;
  for (int i = 0; i < 500 && module().get(u"Plugin_Commands_Pending", &pending) != 0; ++i) {
    platform::sleepMilliseconds(10);
  }
  EXPECT_EQ(pending, u"0");
}

}  // namespace
}  // namespace tabulo::testing
