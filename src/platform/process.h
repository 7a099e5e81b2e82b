// The calling process, and child processes for hosts and tests.
#ifndef TABULO_PLATFORM_PROCESS_H_
#define TABULO_PLATFORM_PROCESS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tabulo::platform {

uint32_t currentProcessId();
// The home folder of the account the process runs as (its effective user),
// from the account database (POSIX), never from the environment: under
// `su` or `sudo -E` HOME may name another account's. Windows: the profile
// folder. Empty when unknown.
std::string accountHomeFolder();
// The number of threads the calling process has now; 0 when the system
// cannot tell. For tests and measurements.
int32_t currentThreadCount();
// Sets an environment variable of this process (tests and hosts use it to
// point the window layer at a directory of their own). Children inherit it.
void setEnvironmentVariable(const std::string& name, const std::string& value);

// A program started by this process. Its standard output goes to a file.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a path) with `arguments`; its standard output and
  // error are written to `outputPath`, created or emptied first.
  bool start(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& outputPath);
  // Asks the program to end (POSIX: SIGTERM, so that it can clean up;
  // Windows: WM_CLOSE to its windows, then termination after a grace
  // period) and waits for it. Does nothing when none runs.
  void stop();
  // Waits up to `milliseconds` for the program to end by itself; true when
  // it has (it no longer runs then).
  bool waitForExit(uint32_t milliseconds);
  bool running() const { return handle_ != 0; }

 private:
  intptr_t handle_ = 0;  // pid, or process handle
  uint32_t id_ = 0;
};

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_PROCESS_H_
