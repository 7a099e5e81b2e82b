// Shared set-up of the module tests: the built module loaded through its
// exports by the reference host library (host::PluginModule), a fresh window
// directory, and table files.
#ifndef TABULO_TESTS_MODULE_MODULE_TEST_BASE_H_
#define TABULO_TESTS_MODULE_MODULE_TEST_BASE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/event_sink.h"
#include "support/fixtures.h"
#include "host/plugin_module.h"
#include "platform/thread.h"
#include "support/requests.h"

namespace tabulo::testing {

// A table with a header and `rows` numbered rows: Name, Price, Genre.
inline std::string numberedTable(int rows) {
  std::string text = "Name\tPrice\tGenre\n";
  for (int i = 0; i < rows; ++i) {
    text += "item" + std::to_string(i) + "\t" + std::to_string(i) + ".5\t" +
            (i % 2 == 0 ? "fantasy" : "history") + "\n";
  }
  return text;
}

class ModuleTest : public ::testing::Test {
 protected:
  explicit ModuleTest(const char* path = TABULO_MODULE_PATH) {
    useFreshWindowDirectory();
    module_ = openModule(path);
  }

  void SetUp() override { ASSERT_NE(module_, nullptr) << openError_; }

  // Loads the module (again); null on failure, with the reason kept. On
  // Windows a command thread of the previous test keeps the DLL loaded until
  // it has left (it ends with FreeLibraryAndExitThread), so a load right
  // after an unload can meet the old instance, aliases and all: such a load
  // is undone and tried again until the module starts afresh.
  std::unique_ptr<host::PluginModule> openModule(const char* path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::unique_ptr<host::PluginModule> module = host::PluginModule::open(path, &openError_);
      if (module == nullptr) return module;
      std::u16string aliases;
      module->get(u"Plugin_Aliases", &aliases);
      if (aliases.empty()) return module;
      module.reset();
      platform::sleepMilliseconds(50);
    }
    openError_ = "the module never started afresh";
    return nullptr;
  }

  host::PluginModule& module() { return *module_; }

  // Synchronous call; returns the code and fills `outputs` with the result
  // list's pairs.
  int32_t call(const std::u16string& aliasAndCommand, const std::vector<std::u16string>& elements,
               std::vector<std::u16string>* outputs = nullptr) {
    std::u16string results = u"untouched";
    const int32_t code = module_->dispatchSync(request(aliasAndCommand, elements), &results);
    if (outputs != nullptr) *outputs = decode(results);
    return code;
  }

  // Synchronous call of a command with one output "result"; returns it.
  std::u16string output(const std::u16string& aliasAndCommand,
                        std::vector<std::u16string> inputs = {}) {
    std::vector<std::u16string> elements = {u""};
    elements.insert(elements.end(), inputs.begin(), inputs.end());
    elements.push_back(u"result");
    elements.push_back(u"out");
    std::vector<std::u16string> outputs;
    call(aliasAndCommand, elements, &outputs);
    return outputs.size() == 2 ? outputs[1] : u"<none>";
  }

  std::unique_ptr<host::PluginModule> module_;
  std::string openError_;
};

// The same, against the test build of the module (test commands and seams).
class TestModuleTest : public ModuleTest {
 protected:
  TestModuleTest() : ModuleTest(TABULO_TEST_MODULE_PATH) {}
};

}  // namespace tabulo::testing

#endif  // TABULO_TESTS_MODULE_MODULE_TEST_BASE_H_
