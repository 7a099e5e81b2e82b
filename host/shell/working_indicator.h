// WorkingIndicator: "working... 1.4 s" on the terminal while a command runs.
//
// Shown only when the command takes longer than half a second, refreshed a
// few times a second, and removed when the command ends. Owns one thread
// between start() and stop().
#ifndef TABULO_HOST_SHELL_WORKING_INDICATOR_H_
#define TABULO_HOST_SHELL_WORKING_INDICATOR_H_

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/shell/console.h"

namespace tabulo::shell {

class WorkingIndicator {
 public:
  WorkingIndicator(Console& console, bool enabled) : console_(console), enabled_(enabled) {}
  ~WorkingIndicator() { stop(); }
  WorkingIndicator(const WorkingIndicator&) = delete;
  WorkingIndicator& operator=(const WorkingIndicator&) = delete;

  // `what` names the work, e.g. the command.
  void start(const std::string& what);
  void stop();

 private:
  void run(std::string what);

  Console& console_;
  const bool enabled_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;  // guarded by mutex_
};

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_WORKING_INDICATOR_H_
