// What each platform's build stands in for: the narrow code page of table
// files, and unloading the module while a command still runs.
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

using UnloadTest = TestModuleTest;

TEST_F(UnloadTest, UnloadingWithACommandRunningLeavesTheHostRunning) {
  ASSERT_EQ(module().onLoad(u"lib"), 0);
  ASSERT_EQ(module().dispatch(request(u"lib.testEcho", {u"rc", u"millis", u"300"})), 0);
  platform::sleepMilliseconds(50);  // the command is inside its sleep now
  module_.reset();                  // the host unloads the module
  platform::sleepMilliseconds(400);
  // Still here; and the module loads and works again.
  module_ = std::make_unique<ModuleClient>(TABULO_TEST_MODULE_PATH);
  ASSERT_TRUE(module().loaded());
  ASSERT_EQ(module().onLoad(u"lib"), 0);
  EXPECT_EQ(output(u"lib.rowCount"), u"0");
}

}  // namespace
}  // namespace tabulo::testing
