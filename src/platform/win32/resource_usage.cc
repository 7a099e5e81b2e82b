// Windows resource usage: the process's times and its memory counters
// (with PSAPI_VERSION 2, the default from Windows 7 on, GetProcessMemoryInfo
// is K32GetProcessMemoryInfo in kernel32: no psapi library to link).
#include "platform/resource_usage.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace tabulo::platform {
namespace {

// A FILETIME holds a 64-bit count in two halves: 10,000,000 ticks make 1.0.
double seconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<double>(value.QuadPart) / 1e7;  // 100 ns ticks
}

}  // namespace

// Each group of figures is filled only if its query succeeds; otherwise those fields keep their
// initial values.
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

ProcessHoldings processHoldings() {
  ProcessHoldings holdings;
  const DWORD process = GetCurrentProcessId();
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 entry;
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
      if (entry.th32OwnerProcessID == process) ++holdings.threads;
    }
    CloseHandle(snapshot);
  }
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event != nullptr) {
    // Only the handle's number is kept: the event is closed at once, so the value must not be used
    // as a handle.
    holdings.freshHandle = reinterpret_cast<uintptr_t>(event);
    CloseHandle(event);
  }
  MEMORY_BASIC_INFORMATION region;
  const unsigned char* address = nullptr;
  // Walks the address space region by region from address 0; VirtualQuery fails past the last
  // address open to the process, which ends the loop.
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    // Counts committed private memory alone: reserved ranges, mapped files and loaded images are
    // left out.
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      holdings.committedPrivateBytes += region.RegionSize;
    }
    const unsigned char* next = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize;
    // Stops if the sum wraps round or makes no progress, which would otherwise loop for ever.
    if (next <= address) break;
    address = next;
  }
  return holdings;
}

}  // namespace tabulo::platform
