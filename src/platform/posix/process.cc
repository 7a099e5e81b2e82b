/*
 * Answers questions about the current process and runs a child program with its output sent to a
 * file. ChildProcess keeps the child's pid in handle_, where 0 means there is nothing to wait for.
 * start first ends an earlier child, then forks; waitForExit polls and stop terminates. Both set
 * handle_ back to 0 once the child is collected, so a pid the system may reuse is not signalled
 * later.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tabulo::platform {

uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

std::string accountHomeFolder() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return std::string();
}

int32_t currentThreadCount() {
  // The "Threads:" line of /proc/self/status.
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  const ssize_t got = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (got <= 0) return 0;
  text[got] = 0;
  const char* line = std::strstr(text, "\nThreads:");
  // The 9 skipped characters are the newline and "Threads:"; atoi passes over the tab that
  // follows, so "\nThreads:\t7" gives 7.
  return line != nullptr ? static_cast<int32_t>(std::atoi(line + 9)) : 0;
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath) {
  stop();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (output < 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(output, 1);
    dup2(output, 2);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream flushing copied from
    // the parent. start still returns true in the parent.
    _exit(127);
  }
  close(output);
  if (pid < 0) return false;
  handle_ = pid;
  id_ = static_cast<uint32_t>(pid);
  return true;
}

bool ChildProcess::waitForExit(uint32_t milliseconds) {
  if (handle_ == 0) return true;
  const pid_t pid = static_cast<pid_t>(handle_);
  for (uint32_t waited = 0;; waited += 5) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) {
      handle_ = 0;
      return true;
    }
    // Tested after the poll, so a limit of 0 still checks once. A limit of 12 polls at 0, 5, 10
    // and 15 before giving up.
    if (waited >= milliseconds) return false;
    usleep(5000);
  }
}

void ChildProcess::stop() {
  if (handle_ == 0) return;
  const pid_t pid = static_cast<pid_t>(handle_);
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  handle_ = 0;
}

}  // namespace tabulo::platform
