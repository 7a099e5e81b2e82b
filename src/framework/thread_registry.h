// The registry of running command threads: identifier to handle.
//
// It holds exactly the command threads that were created and have not yet
// finished: a thread is added before it is resumed and removes itself as
// one of its last acts, after the last call of its instance's line. Beside
// it, the number of calls dispatched to a thread or a line that have not yet
// ended: "Plugin_Commands_Pending".
// The module's lifetime object owns the one registry; the rest of the module
// reaches it through currentThreadRegistry().
#ifndef TABULO_FRAMEWORK_THREAD_REGISTRY_H_
#define TABULO_FRAMEWORK_THREAD_REGISTRY_H_

#include <atomic>
#include <cstdint>

#include "foundation/guarded_map.h"
#include "platform/thread.h"
#include "platform/thread_parking.h"

namespace tabulo {

class ThreadRegistry {
 public:
  ThreadRegistry();
  ~ThreadRegistry();
  ThreadRegistry(const ThreadRegistry&) = delete;
  ThreadRegistry& operator=(const ThreadRegistry&) = delete;

  IntegerMap<platform::ThreadHandle*>& threads() { return threads_; }
  // Calls that are running or waiting in an instance's line.
  int32_t count() { return calls_.load(); }
  void callBegins() { calls_.fetch_add(1); }
  void callEnds() { calls_.fetch_sub(1); }

  // The command threads' parking place (thread_parking.h): a command thread
  // calls parking().parkIfAsked() after its turn came and after its command.
  platform::ParkingGroup& parking() { return parking_; }
  // Windows detach step: waits until every registered thread has parked or
  // the parking limit has passed, then ends them all, without reporting
  // anything; calls still waiting in a line are never run. Does nothing
  // when the process exits: the system has ended the threads already.
  void parkAndTerminateAll();
  // Ends every registered thread at once, first entry first. Does not wait.
  void terminateAll();
  // POSIX stop: asks running commands to end early and waits until every
  // command thread has finished and been joined.
  void stopAndJoinAll();

 private:
  IntegerMap<platform::ThreadHandle*> threads_;  // handles not owned
  std::atomic<int32_t> calls_{0};
  platform::ParkingGroup parking_;
};

ThreadRegistry* currentThreadRegistry();

// Set while the module stops; long engine loops check it and end early.
std::atomic<bool>& moduleStopping();

}  // namespace tabulo

#endif  // TABULO_FRAMEWORK_THREAD_REGISTRY_H_
