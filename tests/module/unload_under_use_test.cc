// The module unloaded while its threads are busy or waiting: loads and finds
// large enough to start the helper threads (which stay waiting where thread
// starts are dear), asynchronous calls left waiting for their turn, then
// the unload. Afterwards the host goes on using slim locks and condition
// variables from many threads, as the system's process-wide tables of
// waits would show a thread ended inside one of ours, and loads the module
// again. Ten rounds, no crash, no hang.
#include <atomic>
#include <thread>
#include <vector>

#include "module/module_test_base.h"
#include "platform/sync.h"

namespace tabulo::testing {
namespace {

using UnloadUnderUseTest = ModuleTest;

// Many threads taking one lock and handing a semaphore round for a while.
void useLocksFromManyThreads() {
  platform::Mutex mutex;
  platform::Semaphore baton(1, 1);
  std::atomic<bool> stop{false};
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        baton.wait();
        {
          platform::MutexLock lock(mutex);
          ++counter;
        }
        baton.release();
      }
    });
  }
  platform::sleepMilliseconds(300);
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(counter, 0);
}

TEST_F(UnloadUnderUseTest, TenRoundsOfUnloadWhileThreadsWaitThenTheHostWaitsOnItsOwn) {
  TempFile table(numberedTable(120000));  // two read batches; a find of two threads
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) {
      module_ = openModule(TABULO_MODULE_PATH);
      ASSERT_NE(module_, nullptr) << openError_;
    }
    ASSERT_EQ(module().onLoad(u"t"), 0);
    ASSERT_EQ(call(u"t.load", {u"", u"path", table.widePath()}), 0);
    ASSERT_EQ(call(u"t.addPattern", {u"", u"fieldName", u"Name", u"pattern", u"*7*"}), 0);
    ASSERT_EQ(call(u"t.find", {u""}), 0);
    // Calls that wait for their turn behind a load, all left to the unload.
    const std::u16string load = request(u"t.load", {u"", u"path", table.widePath()});
    const std::u16string find = request(u"t.find", {u""});
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(module().dispatch(i % 2 == 0 ? load : find), 0);
    }
    module_.reset();
    useLocksFromManyThreads();
  }
}

}  // namespace
}  // namespace tabulo::testing
