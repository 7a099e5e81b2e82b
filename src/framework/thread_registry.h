// The registry of running command threads: identifier to handle.
//
// It holds exactly the command threads that were created and have not yet
// finished their job; a thread is added before it is resumed and removes
// itself as one of its last acts. Its size is "Plugin_Commands_Pending".
// The module's lifetime object owns the one registry; the rest of the module
// reaches it through currentThreadRegistry().
#ifndef TABULO_FRAMEWORK_THREAD_REGISTRY_H_
#define TABULO_FRAMEWORK_THREAD_REGISTRY_H_

#include <atomic>
#include <cstdint>

#include "foundation/guarded_map.h"
#include "platform/thread.h"

namespace tabulo {

class ThreadRegistry {
 public:
  ThreadRegistry();
  ~ThreadRegistry();
  ThreadRegistry(const ThreadRegistry&) = delete;
  ThreadRegistry& operator=(const ThreadRegistry&) = delete;

  IntegerMap<platform::ThreadHandle*>& threads() { return threads_; }
  int32_t count() { return threads_.entryCount(); }

  // Windows detach step: ends every registered thread at once, first entry
  // first, without reporting anything. Does not wait.
  void terminateAll();
  // POSIX stop: asks running commands to end early and waits until every
  // command thread has finished and been joined.
  void stopAndJoinAll();

 private:
  IntegerMap<platform::ThreadHandle*> threads_;  // handles not owned
};

ThreadRegistry* currentThreadRegistry();

// Set while the module stops; long engine loops check it and end early.
std::atomic<bool>& moduleStopping();

}  // namespace tabulo

#endif  // TABULO_FRAMEWORK_THREAD_REGISTRY_H_
