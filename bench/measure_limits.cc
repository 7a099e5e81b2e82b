// The costs that grow with what a host piles up, through the exports of a
// test build of the module (it has a command that sleeps and can be told to
// fail thread starts): many aliases, many calls waiting for one alias's
// turn, and a failing call among many windows. Prints key=value lines.
//
//   tabulo_limits TEST_MODULE [ALIASES [QUEUED [WINDOWS]]]
//
// Defaults: 100000 aliases, 10000 queued calls, 400 windows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_module.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "support/requests.h"

namespace {

using Clock = std::chrono::steady_clock;
using tabulo::testing::request;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void ignore(void*, uintptr_t, const void*, uint32_t) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tabulo_limits TEST_MODULE [ALIASES [QUEUED [WINDOWS]]]\n");
    return 2;
  }
  const int aliases = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int queued = argc > 3 ? std::atoi(argv[3]) : 10000;
  const int windows = argc > 4 ? std::atoi(argv[4]) : 400;
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("tabulo-limits-" + std::to_string(tabulo::platform::currentProcessId()));
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  tabulo::platform::setEnvironmentVariable("TABULO_WINDOW_DIR", folder.string());

  std::string error;
  const std::unique_ptr<tabulo::host::PluginModule> opened =
      tabulo::host::PluginModule::open(argv[1], &error);
  if (opened == nullptr) {
    std::fprintf(stderr, "tabulo_limits: %s\n", error.c_str());
    return 1;
  }
  tabulo::host::PluginModule& module = *opened;

  // Many aliases: load, list, unload.
  auto start = Clock::now();
  for (int i = 0; i < aliases; ++i) module.onLoad(wide("a" + std::to_string(i)));
  std::printf("aliases=%d\nonload_all_s=%.3f\n", aliases, secondsSince(start));
  start = Clock::now();
  tabulo::host::Text list;
  module.get(u"Plugin_Aliases", &list);
  std::printf("get_aliases_s=%.3f\n", secondsSince(start));
  start = Clock::now();
  for (int i = 0; i < aliases; ++i) module.onUnload(wide("a" + std::to_string(i)));
  std::printf("onunload_all_s=%.3f\n", secondsSince(start));

  // Many calls waiting for one alias's turn behind a slow one.
  module.onLoad(u"q");
  const int before = tabulo::platform::currentThreadCount();
  start = Clock::now();
  module.dispatch(request(u"q.testEcho", {u"", u"millis", u"300"}));
  for (int i = 0; i < queued; ++i) module.dispatch(request(u"q.testEcho", {u""}));
  const double dispatched = secondsSince(start);
  const int during = tabulo::platform::currentThreadCount();
  tabulo::host::Text pending;
  // (The property's value is also Get's return code.)
  while (module.get(u"Plugin_Commands_Pending", &pending) != 0) tabulo::platform::sleepMilliseconds(1);
  std::printf("queued=%d\nqueued_dispatch_s=%.3f\nqueued_threads_added=%d\nqueued_all_done_s=%.3f\n",
              queued, dispatched, during - before, secondsSince(start));

  // A failing call (every thread start fails: 12 trace lines) among many
  // windows, none of them a monitor.
  std::vector<std::unique_ptr<tabulo::platform::MessageWindow>> others;
  for (int i = 0; i < windows; ++i) {
    others.push_back(std::make_unique<tabulo::platform::MessageWindow>());
    others.back()->create("TabuloOther", "other " + std::to_string(i), 0, ignore, nullptr);
  }
  module.set(u"Test_FailThreadCreations", u"10");
  start = Clock::now();
  const int32_t code = module.dispatch(request(u"q.rowCount", {u""}));
  std::printf("windows=%d\nfailing_dispatch_code=%d\nfailing_dispatch_s=%.3f\n", windows, code,
              secondsSince(start));
  others.clear();
  fs::remove_all(folder);
  return 0;
}
