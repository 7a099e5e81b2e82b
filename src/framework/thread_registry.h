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
#include "platform/thread_parking.h"
#include "registry/call_sequencer.h"

namespace tabulo {

class ThreadRegistry {
 public:
  ThreadRegistry();
  ~ThreadRegistry();
  ThreadRegistry(const ThreadRegistry&) = delete;
  ThreadRegistry& operator=(const ThreadRegistry&) = delete;

  IntegerMap<platform::ThreadHandle*>& threads() { return threads_; }
  int32_t count() { return threads_.entryCount(); }

  // A command thread's wait for its instance's turn, which a stop under the
  // loader lock may cut short (the thread then parks).
  void waitForTurn(uint32_t threadId, CallSequencer* sequencer, CallSequencer::Turn* turn);
  // The command threads' parking place (thread_parking.h): a command thread
  // calls parking().parkIfAsked() after its turn came and after its command.
  platform::ParkingGroup& parking() { return parking_; }
  // Windows detach step: wakes the threads waiting for a turn, waits until
  // every registered thread has parked or the parking limit has passed, then
  // ends them all, without reporting anything.
  void parkAndTerminateAll();
  // Ends every registered thread at once, first entry first. Does not wait.
  void terminateAll();
  // POSIX stop: asks running commands to end early and waits until every
  // command thread has finished and been joined.
  void stopAndJoinAll();

 private:
  IntegerMap<platform::ThreadHandle*> threads_;  // handles not owned
  // The turns that command threads wait for, by thread; a turn is listed
  // only while its thread waits or is about to, and its job lives on at
  // least until the thread has parked or removed it.
  IntegerMap<CallSequencer::Turn*> waitingTurns_;
  platform::ParkingGroup parking_;
};

ThreadRegistry* currentThreadRegistry();

// Set while the module stops; long engine loops check it and end early.
std::atomic<bool>& moduleStopping();

}  // namespace tabulo

#endif  // TABULO_FRAMEWORK_THREAD_REGISTRY_H_
