// Windows resource usage: the process's times and its memory counters
// (with PSAPI_VERSION 2, the default from Windows 7 on, GetProcessMemoryInfo
// is K32GetProcessMemoryInfo in kernel32: no psapi library to link).
#include "platform/resource_usage.h"

#include <windows.h>
#include <psapi.h>

namespace tabulo::platform {
namespace {

double seconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<double>(value.QuadPart) / 1e7;  // 100 ns ticks
}

}  // namespace

ResourceUsage processResourceUsage() {
  ResourceUsage usage;
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    usage.userSeconds = seconds(user);
    usage.systemSeconds = seconds(kernel);
  }
  PROCESS_MEMORY_COUNTERS counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    usage.softPageFaults = counters.PageFaultCount;
    usage.peakResidentBytes = counters.PeakWorkingSetSize;
  }
  return usage;
}

}  // namespace tabulo::platform
