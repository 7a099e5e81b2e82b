// POSIX resource usage: getrusage for the whole process.
#include "platform/resource_usage.h"

#include <sys/resource.h>

namespace tabulo::platform {

ResourceUsage processResourceUsage() {
  ResourceUsage usage;
  struct rusage self;
  if (getrusage(RUSAGE_SELF, &self) != 0) return usage;
  usage.userSeconds = static_cast<double>(self.ru_utime.tv_sec) + self.ru_utime.tv_usec / 1e6;
  usage.systemSeconds = static_cast<double>(self.ru_stime.tv_sec) + self.ru_stime.tv_usec / 1e6;
  usage.softPageFaults = static_cast<uint64_t>(self.ru_minflt);
  usage.hardPageFaults = static_cast<uint64_t>(self.ru_majflt);
#if defined(__APPLE__)
  usage.peakResidentBytes = static_cast<uint64_t>(self.ru_maxrss);  // bytes there
#else
  usage.peakResidentBytes = static_cast<uint64_t>(self.ru_maxrss) * 1024;  // kilobytes
#endif
  return usage;
}

}  // namespace tabulo::platform
