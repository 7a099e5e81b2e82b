// A running tabulo-trace process receives the module's trace lines.
#include <fstream>
#include <sstream>

#include "messaging/trace_monitor.h"
#include "module/module_test_base.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace tabulo::testing {
namespace {

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using TraceProcessTest = TestModuleTest;

TEST_F(TraceProcessTest, RunningMonitorPrintsTheLines) {
  TempFile log("", ".log");
  platform::ChildProcess monitor;
  ASSERT_TRUE(monitor.start(TABULO_TRACE_PATH, {}, log.path()));
  for (int i = 0; i < 500 && findMonitor() == 0; ++i) platform::sleepMilliseconds(10);
  ASSERT_NE(findMonitor(), 0) << readWhole(log.path());

  ASSERT_EQ(module().onLoad(u"lib"), 0);
  ASSERT_EQ(module().set(u"Test_FailThreadCreations", u"2"), 0);
  EXPECT_EQ(output(u"lib.rowCount"), u"0");
  std::string printed;
  for (int i = 0; i < 500; ++i) {
    printed = readWhole(log.path());
    if (printed.find("Punted 2 times") != std::string::npos) break;
    platform::sleepMilliseconds(10);
  }
  EXPECT_NE(printed.find("Punting.  #1,  Error 0x00000008"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Punting.  #2,  Error 0x00000008"), std::string::npos) << printed;
  EXPECT_NE(printed.find("*********************  Punted 2 times"), std::string::npos) << printed;

  monitor.stop();
  for (int i = 0; i < 200 && findMonitor() != 0; ++i) platform::sleepMilliseconds(10);
  EXPECT_EQ(findMonitor(), 0);  // the monitor took its windows with it
}

}  // namespace
}  // namespace tabulo::testing
