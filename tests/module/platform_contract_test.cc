// What each platform's build stands in for: the narrow code page of table
// files, and unloading the module while a command still runs.
#include <fstream>

#include "module/module_test_base.h"
#include "platform/code_page.h"
#include "platform/thread.h"

namespace tabulo::testing {
namespace {

std::string narrowBytes(const std::u16string& text) {
  std::string bytes(platform::wideToNarrow(text.data(), text.size(), nullptr, 0), '\0');
  platform::wideToNarrow(text.data(), text.size(), bytes.data(), bytes.size());
  return bytes;
}

using CodePageTest = ModuleTest;

TEST_F(CodePageTest, TablesAreReadInTheNarrowCodePage) {
  const std::u16string table = u"Name\tCity\nJos\u00e9\tS\u00e3o Paulo\nZo\u00eb\tK\u00f6ln\n";
  const std::string bytes = narrowBytes(table);
  if (!platform::narrowIsUtf8()) {
    // The system's ANSI code page, one byte per letter here (Windows-1252).
    EXPECT_EQ(bytes.size(), table.size());
    EXPECT_NE(bytes.find("Jos\xe9"), std::string::npos);
  }
  TempFile file(bytes);
  ASSERT_EQ(module().onLoad(u"t"), 0);
  ASSERT_EQ(call(u"t.load", {u"", u"path", file.widePath()}), 0);
  ASSERT_EQ(call(u"t.addPattern", {u"", u"fieldName", u"name", u"pattern", u"JOS\u00e9",
                                   u"matchType", u"Exact"}),
            0);
  ASSERT_EQ(call(u"t.find", {u""}), 0);
  EXPECT_EQ(output(u"t.results"), u"Jos\u00e9\tS\u00e3o Paulo");
  EXPECT_EQ(output(u"t.browse", {u"start", u"1", u"fieldList", u"city"}), u"K\u00f6ln");
}

using AddressSpaceTest = ModuleTest;

// A 32-bit host has 2 GiB of address space. A table that cannot fit (here a
// 1.5 GiB line of zero bytes, a sparse file that costs no disk) ends its load
// with a code; the host goes on, and a smaller table loads afterwards.
TEST_F(AddressSpaceTest, ATableTooLargeForTheAddressSpaceFailsCleanly) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "only a 32-bit host runs out of address space first";
  TempFile huge("");
  {
    std::ofstream out(huge.path(), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp((std::streamoff{3} << 29) - 1);  // 1.5 GiB
    out.put('\0');
    ASSERT_TRUE(out.good());
  }
  ASSERT_EQ(module().onLoad(u"big"), 0);
  const int32_t code = call(u"big.load", {u"", u"path", huge.widePath()});
  EXPECT_EQ(code, -1);
  EXPECT_EQ(output(u"big.rowCount"), u"0");
  TempFile small("A\tB\n1\t2\n");
  EXPECT_EQ(call(u"big.load", {u"", u"path", small.widePath()}), 0);
  EXPECT_EQ(output(u"big.rowCount"), u"1");
}

using UnloadTest = TestModuleTest;

TEST_F(UnloadTest, UnloadingWithACommandRunningLeavesTheHostRunning) {
  ASSERT_EQ(module().onLoad(u"lib"), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"rc", u"millis", u"300"})), 0);
  platform::sleepMilliseconds(50);  // the command is inside its sleep now
  module_.reset();                  // the host unloads the module
  platform::sleepMilliseconds(400);
  // Still here; and the module loads and works again.
  module_ = openModule(TABULO_TEST_MODULE_PATH);
  ASSERT_NE(module_, nullptr) << openError_;
  ASSERT_EQ(module().onLoad(u"lib"), 0);
  EXPECT_EQ(output(u"lib.rowCount"), u"0");
}

// The host unloads the module while many host events are still queued for
// its window: the unload returns, the events already sent arrived whole and
// in order, and the module loads and works again.
TEST_F(UnloadTest, UnloadingWithMessagesInFlight) {
  EventSink host;
  ASSERT_EQ(module().set(u"Plugin_Window", utf16(std::to_string(host.handle()))), 0);
  ASSERT_EQ(module().onLoad(u"lib"), 0);
  constexpr int kCalls = 200;
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_EQ(module().dispatch(request(u"lib.rowCount", {u"rc", u"result", u"n"})), 0);
  }
  module_.reset();  // the host unloads the module
  platform::sleepMilliseconds(200);
  const auto events = EventSink::events(host.received());
  EXPECT_LE(events.size(), static_cast<size_t>(2 * kCalls));
  for (size_t i = 0; i < events.size(); ++i) {
    // Each call sends its row count, then its return code.
    EXPECT_EQ(events[i], (i % 2 == 0 ? std::make_pair(std::u16string(u"n"), std::u16string(u"0"))
                                     : std::make_pair(std::u16string(u"rc"), std::u16string(u"0"))))
        << i;
  }
  module_ = openModule(TABULO_TEST_MODULE_PATH);
  ASSERT_NE(module_, nullptr) << openError_;
  ASSERT_EQ(module().onLoad(u"lib"), 0);
  EXPECT_EQ(output(u"lib.rowCount"), u"0");
}

}  // namespace
}  // namespace tabulo::testing
