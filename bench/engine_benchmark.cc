// Benchmarks of the search engine on generated book tables.
//
//   tabulo_engine_benchmark [--table_dir=DIR] [benchmark flags]
//
// DIR holds books_1m.tsv and books_100k.tsv from tabulo_generate_table; it
// defaults to the build's bench data folder. Load reports file megabytes
// per second and the peak resident memory of the process during the load,
// also as a multiple of the file's size, and per load the processor time in
// the kernel and in user mode and the page faults. Find runs the query
//   Title Partial '*war*' exclusive, Price NUMRange 10..20 exclusive,
//   Genre Exact 'fantasy' or Exact 'history' (non-exclusive)
// and the windows read 100 rows of its results or of the raw table, or the
// whole raw table at once (with its time in the kernel, faults and memory).
// Everything is timed in wall-clock time, since find may use two threads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/table_engine.h"
#include "platform/resource_usage.h"

namespace {

using tabulo::TableEngine;
using tabulo::WideString;

std::string gTableDir =
#ifdef TABULO_BENCH_DATA_DIR
    TABULO_BENCH_DATA_DIR;
#else
    "bench-data";
#endif

WideString wide(const std::string& ascii) {
  std::u16string units(ascii.begin(), ascii.end());
  return WideString(units.c_str());
}

std::string tablePath(const char* name) { return gTableDir + "/" + name; }

// Linux keeps the process's peak resident size in /proc; elsewhere these
// read 0 and the memory counters say nothing.
uint64_t statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) {
      std::istringstream value(line.substr(std::strlen(field)));
      uint64_t kilobytes = 0;
      value >> kilobytes;
      return kilobytes;
    }
  }
  return 0;
}

// Starts a new peak-resident-size measurement (Linux 4.0 on).
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Processor time in the kernel and page faults over the timed iterations,
// per iteration. The paused parts of an iteration (freeing the previous
// result) fall inside too; they are small next to what is timed.
class KernelCost {
 public:
  KernelCost() : start_(tabulo::platform::processResourceUsage()) {}
  void report(benchmark::State& state) const {
    const tabulo::platform::ResourceUsage end = tabulo::platform::processResourceUsage();
    const double n = static_cast<double>(state.iterations());
    state.counters["sys_ms"] = (end.systemSeconds - start_.systemSeconds) * 1e3 / n;
    state.counters["user_ms"] = (end.userSeconds - start_.userSeconds) * 1e3 / n;
    state.counters["faults"] =
        static_cast<double>((end.softPageFaults + end.hardPageFaults) -
                            (start_.softPageFaults + start_.hardPageFaults)) / n;
  }

 private:
  tabulo::platform::ResourceUsage start_;
};

void loadTable(benchmark::State& state, const char* name) {
  const std::string path = tablePath(name);
  std::error_code error;
  const uint64_t fileBytes = std::filesystem::file_size(path, error);
  if (error) {
    state.SkipWithError(("missing " + path + "; run tabulo_generate_table").c_str());
    return;
  }
  const WideString widePath = wide(path);
  auto engine = std::make_unique<TableEngine>();
  resetPeakResident();
  const uint64_t residentBefore = statusKilobytes("VmRSS:");
  const KernelCost cost;
  for (auto _ : state) {
    // Freeing the previous table is unload's work, not load's.
    state.PauseTiming();
    engine->unload();
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine->load(widePath));
  }
  cost.report(state);
  const uint64_t peak = statusKilobytes("VmHWM:");
  state.SetBytesProcessed(static_cast<int64_t>(fileBytes * state.iterations()));
  state.counters["rows"] = engine->rowCount();
  state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
  state.counters["peak_RSS_MB"] = static_cast<double>(peak) * 1024 / 1e6;
  state.counters["RSS_before_MB"] = static_cast<double>(residentBefore) * 1024 / 1e6;
  state.counters["peak_per_file"] = static_cast<double>(peak) * 1024 / static_cast<double>(fileBytes);
}

void BM_Load1M(benchmark::State& state) { loadTable(state, "books_1m.tsv"); }
void BM_Load100k(benchmark::State& state) { loadTable(state, "books_100k.tsv"); }

// One loaded table shared by the search and window benchmarks, made on
// first use so that it does not count in the load's peak memory.
TableEngine* searchEngine() {
  static TableEngine* engine = [] {
    auto* made = new TableEngine();
    made->load(wide(tablePath("books_1m.tsv")));
    made->addPattern(wide("Title"), wide("*war*"), wide("Partial"), wide("true"));
    made->addRange(wide("Price"), wide("10"), wide("20"), wide("NUMRange"), wide("true"));
    made->addPattern(wide("Genre"), wide("fantasy"), wide("Exact"), wide("false"));
    made->addPattern(wide("Genre"), wide("history"), wide("Exact"), wide("false"));
    made->find();
    return made;
  }();
  return engine;
}

bool haveSearchTable(benchmark::State& state) {
  if (searchEngine()->rowCount() > 0) return true;
  state.SkipWithError("the 1M-row table did not load");
  return false;
}

void BM_Find1M(benchmark::State& state) {
  if (!haveSearchTable(state)) return;
  TableEngine* engine = searchEngine();
  for (auto _ : state) benchmark::DoNotOptimize(engine->find());
  state.counters["found"] = engine->found();
  state.SetItemsProcessed(static_cast<int64_t>(engine->rowCount()) * state.iterations());
}

void BM_Results100TwoFields(benchmark::State& state) {
  if (!haveSearchTable(state)) return;
  TableEngine* engine = searchEngine();
  const WideString start = wide(std::to_string(engine->found() / 2));
  const WideString count = wide("100");
  const WideString fields = wide("Title,Price");
  WideString text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine->results(start, count, fields, &text));
  }
  state.counters["units"] = text.length();
}

void BM_Browse100Middle(benchmark::State& state) {
  if (!haveSearchTable(state)) return;
  TableEngine* engine = searchEngine();
  const WideString start = wide(std::to_string(engine->rowCount() / 2));
  const WideString count = wide("100");
  const WideString fields;
  WideString text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine->browse(start, count, fields, &text));
  }
  state.counters["units"] = text.length();
}

// The whole 1M-row table as one window, all fields: the biggest text a
// window makes. Peak memory is the growth over the resident size before,
// also as a multiple of the table file.
void BM_BrowseAll1M(benchmark::State& state) {
  if (!haveSearchTable(state)) return;
  TableEngine* engine = searchEngine();
  const WideString start = wide("0");
  const WideString count = wide(std::to_string(engine->rowCount()));
  const WideString fields;
  WideString text;
  std::error_code error;
  const uint64_t fileBytes = std::filesystem::file_size(tablePath("books_1m.tsv"), error);
  resetPeakResident();
  const uint64_t residentBefore = statusKilobytes("VmRSS:");
  const KernelCost cost;
  for (auto _ : state) {
    state.PauseTiming();
    text = WideString();  // freeing the last window is not the browse's work
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine->browse(start, count, fields, &text));
  }
  cost.report(state);
  const uint64_t growth = (statusKilobytes("VmHWM:") - residentBefore) * 1024;
  state.counters["units"] = text.length();
  state.counters["peak_growth_MB"] = static_cast<double>(growth) / 1e6;
  state.counters["growth_per_file"] = error ? 0.0 : static_cast<double>(growth) / static_cast<double>(fileBytes);
  state.SetBytesProcessed(static_cast<int64_t>(text.length()) * 2 * state.iterations());
}

}  // namespace

// Load first: its peak memory must not include the shared search table.
BENCHMARK(BM_Load1M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Load100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Find1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Results100TwoFields)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Browse100Middle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BrowseAll1M)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // Our own flag first; the library rejects flags it does not know.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--table_dir=", 0) == 0) {
      gTableDir = argument.substr(std::strlen("--table_dir="));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
