// POSIX resource usage: getrusage for the whole process.
#include "platform/resource_usage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tabulo::platform {

ResourceUsage processResourceUsage() {
  ResourceUsage usage;
  struct rusage self;
  if (getrusage(RUSAGE_SELF, &self) != 0) return usage;
  // Joins whole seconds and microseconds: 2 s and 500000 us give 2.5.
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

ProcessHoldings processHoldings() {
  ProcessHoldings holdings;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind with position 0 matches only at the start of the line. Both labels are 8 characters
    // long, and stoull skips the blanks after them and stops before the unit: "RssAnon: 12 kB"
    // gives 12 * 1024 = 12288.
    if (line.rfind("Threads:", 0) == 0) holdings.threads = std::stoull(line.substr(8));
    if (line.rfind("RssAnon:", 0) == 0) holdings.committedPrivateBytes = std::stoull(line.substr(8)) * 1024;
  }
  // open returns the lowest free descriptor number, so a higher result in a later call hints at
  // descriptors still held. The status stream has not been closed yet at this point.
  const int descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (descriptor >= 0) {
    holdings.freshHandle = static_cast<uint64_t>(descriptor);
    close(descriptor);
  }
  return holdings;
}

}  // namespace tabulo::platform
