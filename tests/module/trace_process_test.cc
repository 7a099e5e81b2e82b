// A running tabulo-trace process receives the module's trace lines.
#include <fstream>
#include <sstream>

#include "codec/encoded_list.h"
#include "messaging/copy_data_queue.h"
#include "messaging/trace_monitor.h"
#include "platform/window.h"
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

  // What the monitor prints cannot drive the terminal: control characters
  // (an escape sequence, a carriage return, C1's CSI) come out escaped.
  const WideString hostile(u"red\x1b]2;owned\x07\r\x9b" u"2J\\x1b");
  const WideString body = encodeList({WideString(u"Text"), hostile, WideString(u"Color"),
                                      WideString(u"\x1b[31m")}, kTraceTag);
  ASSERT_TRUE(platform::sendCopyData(findMonitor(), 0, body.buffer(),
                                     static_cast<uint32_t>(body.length()) * 2));
  // (The line ends in LF, or CR LF where the monitor's output is text mode.)
  const std::string shown = "[\\x1B[31m] red\\x1B]2;owned\\x07\\x0D\\x9B" "2J\\\\x1b";
  for (int i = 0; i < 500 && readWhole(log.path()).find(shown) == std::string::npos; ++i) {
    platform::sleepMilliseconds(10);
  }
  printed = readWhole(log.path());
  EXPECT_NE(printed.find(shown), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\x1b'), std::string::npos);

  // A list that declares ten billion elements and holds two costs the
  // monitor only those two: the next line still comes at once.
  WideString huge(kTraceTag);
  huge.append(u"9999999999" u"0000000004Text0000000004huge");
  ASSERT_TRUE(platform::sendCopyData(findMonitor(), 0, huge.buffer(),
                                     static_cast<uint32_t>(huge.length()) * 2));
  const WideString after = encodeList({WideString(u"Text"), WideString(u"after the huge list")}, kTraceTag);
  ASSERT_TRUE(platform::sendCopyData(findMonitor(), 0, after.buffer(),
                                     static_cast<uint32_t>(after.length()) * 2));
  for (int i = 0; i < 500 && readWhole(log.path()).find("after the huge list") == std::string::npos; ++i) {
    platform::sleepMilliseconds(10);
  }
  printed = readWhole(log.path());
  EXPECT_NE(printed.find("  huge"), std::string::npos) << printed;
  EXPECT_NE(printed.find("after the huge list"), std::string::npos) << printed;

  monitor.stop();
  for (int i = 0; i < 200 && findMonitor() != 0; ++i) platform::sleepMilliseconds(10);
  EXPECT_EQ(findMonitor(), 0);  // the monitor took its windows with it
}

}  // namespace
}  // namespace tabulo::testing
