// What the calling process has used so far: processor time in user and
// kernel mode, page faults, and its largest resident size. For benchmarks
// and diagnostics; nothing in the module's behaviour depends on it.
#ifndef TABULO_PLATFORM_RESOURCE_USAGE_H_
#define TABULO_PLATFORM_RESOURCE_USAGE_H_

#include <cstdint>

namespace tabulo::platform {

struct ResourceUsage {
  double userSeconds = 0.0;
  double systemSeconds = 0.0;
  // Faults served without reading from disk (POSIX minor faults; Windows
  // counts every fault here).
  uint64_t softPageFaults = 0;
  // Faults that waited for a disk read (POSIX major faults; 0 on Windows).
  uint64_t hardPageFaults = 0;
  // The largest resident size the process has had, in bytes.
  uint64_t peakResidentBytes = 0;
};

// Totals for the whole process (every thread) since it started.
ResourceUsage processResourceUsage();

// What the process holds at this moment, for tests that look for leaks.
struct ProcessHoldings {
  // Threads of the process.
  uint64_t threads = 0;
  // The value of a handle (POSIX: descriptor) made and closed just now. The
  // system hands out the lowest free values first, so the value grows with
  // every handle the process keeps; a count of open handles is not to be
  // had everywhere (Wine answers 0).
  uint64_t freshHandle = 0;
  // Memory committed for the process alone (Windows: MEM_COMMIT regions of
  // type MEM_PRIVATE; POSIX: resident anonymous memory).
  uint64_t committedPrivateBytes = 0;
};

ProcessHoldings processHoldings();

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_RESOURCE_USAGE_H_
