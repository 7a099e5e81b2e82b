// Tabulo's side of the side-by-side comparison: the query of the engine
// benchmark through the real exports of the built module. Prints one line of
// key=value figures for bench/compare.sh.
//
//   tabulo_compare MODULE TABLE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_module.h"
#include "platform/resource_usage.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "support/requests.h"

namespace {

using tabulo::testing::request;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of the differences a[i] - b[i] of runs taken in pairs.
double medianDifference(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> differences;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) differences.push_back(a[i] - b[i]);
  return median(differences);
}

template <typename Body>
double seconds(Body body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Peak resident memory of this process in bytes.
long long peakResidentBytes() {
  return static_cast<long long>(tabulo::platform::processResourceUsage().peakResidentBytes);
}

// What every call through DispatchSync costs before the module's own work:
// a new thread, COM on it, and the wake-up of the waiting caller. Measured
// the way the dispatch does it, so that the platform's share of a call can
// be told from ours.
double threadStartSeconds() {
  using namespace tabulo::platform;
  Semaphore done(0, 1);
  return seconds([&] {
    ThreadHandle* thread = createSuspendedThread(
        [](void* raw) -> uint32_t {
          comInitialize();
          static_cast<Semaphore*>(raw)->release();
          comUninitialize();
          return 0;
        },
        &done, nullptr);
    if (thread == nullptr) return;
    resumeThread(thread);
    done.wait();
    closeThread(thread);
  });
}

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tabulo_compare MODULE TABLE\n");
    return 2;
  }
  std::string error;
  const std::unique_ptr<tabulo::host::PluginModule> opened =
      tabulo::host::PluginModule::open(argv[1], &error);
  if (opened == nullptr) {
    std::fprintf(stderr, "tabulo_compare: %s\n", error.c_str());
    return 1;
  }
  tabulo::host::PluginModule& module = *opened;
  const long long baseline = peakResidentBytes();
  module.onLoad(u"b");
  const std::u16string load = request(u"b.load", {u"", u"path", wide(argv[2])});
  std::u16string results;
  std::vector<double> loads;
  for (int i = 0; i < 3; ++i) loads.push_back(seconds([&] { module.dispatchSync(load, &results); }));
  const long long peak = peakResidentBytes() - baseline;

  module.dispatchSync(request(u"b.addPattern", {u"", u"fieldName", u"Title", u"pattern", u"*war*",
                                                u"matchType", u"Partial", u"exclusive", u"true"}),
                      &results);
  module.dispatchSync(request(u"b.addRange", {u"", u"fieldName", u"Price", u"lowValue", u"10",
                                              u"highValue", u"20", u"matchType", u"NUMRange",
                                              u"exclusive", u"true"}),
                      &results);
  for (const char16_t* genre : {u"fantasy", u"history"}) {
    module.dispatchSync(request(u"b.addPattern", {u"", u"fieldName", u"Genre", u"pattern", genre,
                                                  u"matchType", u"Exact", u"exclusive", u"false"}),
                        &results);
  }
  std::vector<double> finds;
  // Each call is paired with a thread start measured right after it, so
  // that both see the same state of the machine.
  std::vector<double> findStarts;
  for (int i = 0; i < 11; ++i) {
    finds.push_back(seconds([&] { module.dispatchSync(request(u"b.find", {u""}), &results); }));
    findStarts.push_back(threadStartSeconds());
  }
  module.dispatchSync(request(u"b.found", {u"", u"result", u"n"}), &results);
  const auto found = tabulo::testing::decode(results);
  std::vector<double> windows;
  const std::u16string window =
      request(u"b.results", {u"", u"start", u"0", u"count", u"100", u"fieldList", u"Title,Price", u"result", u"r"});
  std::vector<double> windowStarts;
  for (int i = 0; i < 101; ++i) {
    windows.push_back(seconds([&] { module.dispatchSync(window, &results); }));
    windowStarts.push_back(threadStartSeconds());
  }
  tabulo::platform::reapClosedThreads();
  // thread_us: the platform's part of every call; *_ours: a call less the
  // thread start paired with it (the median of the differences).
  std::printf("count=%s load_ms=%.1f find_ms=%.2f window_us=%.1f peak_mb=%.1f thread_us=%.1f "
              "find_ours_ms=%.2f window_ours_us=%.1f\n",
              found.size() == 2 ? std::string(found[1].begin(), found[1].end()).c_str() : "?",
              median(loads) * 1e3, median(finds) * 1e3, median(windows) * 1e6, peak / 1e6,
              median(windowStarts) * 1e6, medianDifference(finds, findStarts) * 1e3,
              medianDifference(windows, windowStarts) * 1e6);
  return 0;
}
