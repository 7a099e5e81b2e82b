// The process ends at once while the module has work: a command running,
// calls waiting in its alias's line, standby helpers idle after a load, and
// the delivery worker inside a send to a window that answers slowly. The
// test runs this very program again as the child, which sets the work up
// and calls exit(); on Windows the system has then ended every other thread
// before the module's detach step, which must touch none of them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "module/module_test_base.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace tabulo::testing {
namespace {

constexpr const char* kChildSwitch = "TABULO_EXIT_CHILD";

void answerSlowly(void*, uintptr_t, const void*, uint32_t) { platform::sleepMilliseconds(1000); }

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The child's side; skipped unless the parent started it.
TEST(ProcessExitChild, SetsUpWorkAndExits) {
  const char* role = std::getenv(kChildSwitch);
  if (role == nullptr || *role == 0) GTEST_SKIP() << "run by ProcessExitTest as its child";
  std::string error;
  std::unique_ptr<host::PluginModule> module = host::PluginModule::open(TABULO_TEST_MODULE_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  platform::MessageWindow receiver;
  ASSERT_TRUE(receiver.create("TabuloExitProbe", "slow", 0, answerSlowly, nullptr));
  module->set(u"Plugin_Window", utf16(std::to_string(receiver.handle())));
  for (const char16_t* alias : {u"a", u"b", u"c"}) ASSERT_EQ(module->onLoad(alias), 0);
  // Several batches, so that the load hands work to the standby helpers.
  TempFile table(numberedTable(60000));
  ASSERT_EQ(module->dispatchSync(request(u"c.load", {u"", u"path", table.widePath()}), nullptr), 0);
  ASSERT_EQ(module->dispatch(request(u"a.testEcho", {u"", u"millis", u"30000"})), 0);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(module->dispatch(request(u"a.testEcho", {u"", u"millis", u"30000"})), 0);
  ASSERT_EQ(module->dispatch(request(u"b.testEcho", {u"event", u"millis", u"0"})), 0);
  ASSERT_EQ(module->dispatch(request(u"b.testEcho", {u"event", u"millis", u"0"})), 0);
  platform::sleepMilliseconds(300);  // the delivery worker is inside its first send
  std::printf("exiting now\n");
  std::fflush(stdout);
  std::exit(0);
}

TEST(ProcessExitTest, EndsAtOnceWithWorkQueued) {
  TempFile log("", ".log");
  platform::setEnvironmentVariable(kChildSwitch, "1");
  platform::ChildProcess child;
  const bool started =
      child.start(TABULO_MODULE_TESTS_PATH, {"--gtest_filter=ProcessExitChild.*"}, log.path());
  platform::setEnvironmentVariable(kChildSwitch, "");
  ASSERT_TRUE(started);
  // Setting up may be slow (an emulated 32-bit Wine); the exit may not.
  bool exiting = false;
  bool ended = false;
  for (int i = 0; i < 12000 && !exiting && !ended; ++i) {
    exiting = readWhole(log.path()).find("exiting now") != std::string::npos;
    if (!exiting) ended = child.waitForExit(10);
  }
  // It may have ended between two looks, its line written by then.
  exiting = exiting || readWhole(log.path()).find("exiting now") != std::string::npos;
  ASSERT_TRUE(exiting) << readWhole(log.path());
  const uint64_t from = platform::monotonicMilliseconds();
  ended = ended || child.waitForExit(15000);
  const uint64_t took = platform::monotonicMilliseconds() - from;
  EXPECT_TRUE(ended) << readWhole(log.path());
  // POSIX waits for the send in progress (the receiver takes a second) and
  // the next one; Windows for nothing of the module's. The bound leaves
  // room for an emulated process's own teardown, and catches a hang.
  EXPECT_LT(took, 10000u) << readWhole(log.path());
  std::printf("the process ended %llu ms after exit()\n", static_cast<unsigned long long>(took));
}

}  // namespace
}  // namespace tabulo::testing
