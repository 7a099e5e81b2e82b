// Costs of one table in the built module, through its exports, in a fresh
// process: load (wall, user and system time, page faults, peak resident
// memory), find, a browse of the whole table; and beside them the floors,
// what the machine takes for the bytes alone in the same process: reading
// the file into fresh memory (large blocks, huge pages where the system
// gives them, as the module's own blocks ask), one byte search over those
// bytes, and one copy of the whole window's bytes into fresh large-block
// memory. Prints key=value lines.
//
//   tabulo_measure MODULE TABLE
//
// Peak resident figures are Linux only (/proc/self/status, reset through
// /proc/self/clear_refs); elsewhere they read 0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_module.h"
#include "platform/byte_search.h"
#include "platform/file.h"
#include "platform/large_block.h"
#include "platform/resource_usage.h"
#include "platform/string_buffer.h"
#include "support/requests.h"

namespace {

using tabulo::platform::ResourceUsage;
using tabulo::testing::request;

long long statusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::stoll(line.substr(length)) * 1024;
  }
  return 0;
}

// Starts a new peak-resident measurement (Linux 4.0 on).
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The cost of one call: wall time, processor times, faults, and the peak
// resident size above the resident size before it.
struct Cost {
  double wallMs = 0, userMs = 0, systemMs = 0;
  unsigned long long faults = 0;
  long long peakAbove = 0;
};

template <typename Body>
Cost measure(Body body) {
  resetPeak();
  const long long before = statusBytes("VmRSS:");
  const ResourceUsage start = tabulo::platform::processResourceUsage();
  const auto wallStart = std::chrono::steady_clock::now();
  body();
  const auto wallEnd = std::chrono::steady_clock::now();
  const ResourceUsage end = tabulo::platform::processResourceUsage();
  Cost cost;
  cost.wallMs = std::chrono::duration<double, std::milli>(wallEnd - wallStart).count();
  cost.userMs = (end.userSeconds - start.userSeconds) * 1e3;
  cost.systemMs = (end.systemSeconds - start.systemSeconds) * 1e3;
  cost.faults = (end.softPageFaults + end.hardPageFaults) -
                (start.softPageFaults + start.hardPageFaults);
  cost.peakAbove = statusBytes("VmHWM:") - before;
  return cost;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print(const char* name, const Cost& cost, double fileBytes) {
  std::printf("%s wall_ms=%.1f user_ms=%.1f sys_ms=%.1f faults=%llu peak_mb=%.1f peak_per_file=%.2f\n",
              name, cost.wallMs, cost.userMs, cost.systemMs, cost.faults, cost.peakAbove / 1e6,
              cost.peakAbove / fileBytes);
}

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// DispatchSync with the host's string handling and nothing more: the
// results buffer is handed back as the module wrote it.
char16_t* dispatchRaw(tabulo::host::PluginModule& module, const std::u16string& text) {
  using tabulo::platform::toHost;
  using tabulo::platform::toUnits;
  auto* in = tabulo::platform::allocStringBuffer(text.data(), static_cast<uint32_t>(text.size()));
  tabulo::platform::HostUnit* out = nullptr;
  module.exports().dispatchSync(toHost(in), &out);
  tabulo::platform::freeStringBuffer(in);
  return toUnits(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tabulo_measure MODULE TABLE\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary | std::ios::ate);
  const double fileBytes = static_cast<double>(file.tellg());
  std::string error;
  const std::unique_ptr<tabulo::host::PluginModule> opened =
      tabulo::host::PluginModule::open(argv[1], &error);
  if (opened == nullptr || fileBytes <= 0) {
    std::fprintf(stderr, "tabulo_measure: %s\n", opened != nullptr ? "no table" : error.c_str());
    return 1;
  }
  tabulo::host::PluginModule& module = *opened;
  module.onLoad(u"b");
  std::printf("file_mb=%.1f\n", fileBytes / 1e6);

  // The file once, so that every read below finds it in the page cache.
  const std::u16string path = wide(argv[2]);
  const auto readInto = [&](unsigned char* out, size_t capacity) {
    tabulo::platform::ReadFile reader;
    size_t got = 0;
    if (reader.open(path.data(), path.size())) {
      while (got < capacity) {
        const size_t more = reader.read(reinterpret_cast<char*>(out) + got, capacity - got);
        if (more == 0) break;
        got += more;
      }
    }
    return got;
  };
  {
    // Through a small buffer, so that no large stretch of memory is touched
    // and given back before the load.
    std::vector<unsigned char> warm(size_t{1} << 20);
    tabulo::platform::ReadFile reader;
    if (reader.open(path.data(), path.size())) {
      while (reader.read(reinterpret_cast<char*>(warm.data()), warm.size()) > 0) {
      }
    }
  }
  // The file read into memory this process never used. On a virtual
  // machine that hands freed memory back to its host, the first touch of
  // such a page costs several times the touch of one freed a moment ago;
  // whether a block gets such pages depends on what the machine freed in
  // the seconds before. Shown on its own, and then taken out of the
  // figures below: a large stretch is touched and freed, so that the load
  // and every floor after it find pages of the same kind.
  Cost freshRead;
  {
    tabulo::platform::LargeBlock bytes;
    freshRead = measure([&] {
      bytes = tabulo::platform::LargeBlock::allocate(static_cast<size_t>(fileBytes));
      readInto(bytes.data(), bytes.size());
    });
  }
  {
    tabulo::platform::LargeBlock stretch =
        tabulo::platform::LargeBlock::allocate(static_cast<size_t>(fileBytes) * 4);
    for (size_t at = 0; at < stretch.size(); at += 4096) stretch.data()[at] = 1;
  }
  // The first load in this process: its module's first arenas, threads and
  // conversions.
  const std::u16string load = request(u"b.load", {u"", u"path", wide(argv[2])});
  const Cost firstLoad = measure([&] { tabulo::platform::freeStringBuffer(dispatchRaw(module, load)); });

  // Floors: the whole file read into fresh memory (the median of three), and
  // one search over it for a byte it does not hold (the median of three).
  std::vector<Cost> reads, scans;
  for (int i = 0; i < 3; ++i) {
    tabulo::platform::LargeBlock bytes;
    size_t got = 0;
    reads.push_back(measure([&] {
      bytes = tabulo::platform::LargeBlock::allocate(static_cast<size_t>(fileBytes));
      got = readInto(bytes.data(), bytes.size());
    }));
    scans.push_back(measure([&] {
      volatile const char* hit = tabulo::platform::findByte(reinterpret_cast<const char*>(bytes.data()), got, '\x01');
      static_cast<void>(hit);
    }));
  }
  const auto byWall = [](const Cost& a, const Cost& b) { return a.wallMs < b.wallMs; };
  std::sort(reads.begin(), reads.end(), byWall);
  std::sort(scans.begin(), scans.end(), byWall);
  print("read_floor_fresh", freshRead, fileBytes);
  print("read_floor", reads[1], fileBytes);
  print("scan_floor", scans[1], fileBytes);
  print("load", firstLoad, fileBytes);
  std::printf("resident_after_load_mb=%.1f\n", statusBytes("VmRSS:") / 1e6);

  module.dispatchSync(request(u"b.addPattern", {u"", u"fieldName", u"Title", u"pattern", u"*war*",
                                                           u"matchType", u"Partial", u"exclusive", u"true"}), nullptr);
  module.dispatchSync(request(u"b.addRange", {u"", u"fieldName", u"Price", u"lowValue", u"10",
                                                         u"highValue", u"20", u"matchType", u"NUMRange",
                                                         u"exclusive", u"true"}), nullptr);
  for (const char16_t* genre : {u"fantasy", u"history"}) {
    module.dispatchSync(request(u"b.addPattern", {u"", u"fieldName", u"Genre", u"pattern", genre,
                                                             u"matchType", u"Exact", u"exclusive", u"false"}), nullptr);
  }
  std::vector<double> finds;
  for (int i = 0; i < 11; ++i) {
    finds.push_back(measure([&] { tabulo::platform::freeStringBuffer(dispatchRaw(module, request(u"b.find", {u""}))); }).wallMs);
  }
  // The first find also reads the Price column into numbers, which the
  // later ones reuse.
  std::printf("find median_ms=%.2f first_ms=%.2f\n", median(finds), finds[0]);
  std::printf("resident_after_find_mb=%.1f\n", statusBytes("VmRSS:") / 1e6);

  // The whole table as one window; the first call's memory, the median of
  // three for the times.
  const std::u16string browse = request(u"b.browse", {u"", u"start", u"0", u"count", u"1000000",
                                                      u"fieldList", u"", u"result", u"r"});
  std::vector<Cost> browses;
  uint32_t units = 0;
  for (int i = 0; i < 3; ++i) {
    char16_t* out = nullptr;
    browses.push_back(measure([&] { out = dispatchRaw(module, browse); }));
    units = tabulo::platform::stringBufferLength(out);
    if (i == 2) {
      // Floor: the same number of bytes copied once into fresh large-block
      // memory (huge pages where the system gives them).
      std::vector<Cost> copies;
      for (int k = 0; k < 3; ++k) {
        copies.push_back(measure([&] {
          tabulo::platform::LargeBlock copy = tabulo::platform::LargeBlock::allocate(units * sizeof(char16_t));
          std::memcpy(copy.data(), out, units * sizeof(char16_t));
          volatile unsigned char sink = copy.data()[units / 2];
          static_cast<void>(sink);
        }));
      }
      std::sort(copies.begin(), copies.end(), byWall);
      print("copy_reference", copies[1], fileBytes);
    }
    tabulo::platform::freeStringBuffer(out);
  }
  Cost browseCost = browses[0];
  std::vector<double> walls, users, systems;
  for (const Cost& c : browses) {
    walls.push_back(c.wallMs);
    users.push_back(c.userMs);
    systems.push_back(c.systemMs);
  }
  browseCost.wallMs = median(walls);
  browseCost.userMs = median(users);
  browseCost.systemMs = median(systems);
  print("browse_all", browseCost, fileBytes);
  std::printf("browse_units=%u\n", units);
  module.onUnload(u"b");
  return 0;
}
