// Helper threads that wait between tasks instead of ending.
//
// A load and a large find each hand part of their work to helper threads
// (up to twelve and three).
// Starting a thread costs little on Linux, but on other systems (Wine: about
// 5 ms) it costs as much as the find itself. HelperThreads keeps up to
// kStandbyHelpers threads waiting once they have served; a HelperRun hands
// its procedure to a waiting one, or to a new thread that stays when there is
// room among the standby threads, or, beyond that, to a thread that ends
// with its run. Each run places its thread as startHelperThread does: away
// from the caller's processor, then on any of the caller's.
//
// Ownership: the module owns the one HelperThreads (see Module for where it
// starts and stops), with as many standby threads as the platform says pay
// off (standbyHelperThreads: none on POSIX); while one with any lives,
// HelperRuns use its threads. Without one, every HelperRun starts a thread
// of its own.
//
// A run's procedure must not let an exception escape (nothing may escape a
// thread): it catches what it raises and hands it to its owner.
//
// Stop: the standby threads are told to end and joined. Under the Windows
// loader lock, where nobody may wait for a thread, they are woken, park
// (thread_parking.h) and are ended there; a thread still running a run of a
// command that the stop ended parks once the run returns.
#ifndef TABULO_PLATFORM_HELPER_THREADS_H_
#define TABULO_PLATFORM_HELPER_THREADS_H_

#include <atomic>
#include <cstdint>

#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/thread_parking.h"

namespace tabulo::platform {

class HelperThreads {
 public:
  static constexpr int kStandbyHelpers = 12;

  // Keeps up to `standby` threads (at most kStandbyHelpers) waiting; with
  // none it changes nothing.
  explicit HelperThreads(int standby = kStandbyHelpers);
  // Ends the standby threads. No HelperRun may be running on them any more,
  // except under the Windows loader lock (see above).
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // The standby threads started so far (tests and measurements).
  int standbyCount() const;

 private:
  friend class HelperRun;

  enum State : int32_t {
    kEmpty,  // no thread
    kIdle,   // its thread waits for a run
    kBusy,   // claimed by a HelperRun; its thread runs it or will
  };
  // One standby thread. `state` is the only field shared without order:
  // whoever moves it from kIdle or kEmpty to kBusy owns the run fields until
  // it releases `go`; the thread owns them from its wake-up until it stores
  // kIdle.
  struct Slot {
    std::atomic<int32_t> state{kEmpty};
    ThreadHandle* thread = nullptr;  // written once, by the run that started it
    Semaphore go{0, 1};
    ThreadProcedure procedure = nullptr;
    void* argument = nullptr;
    Semaphore* done = nullptr;
    bool pending = false;  // a run was handed over and has not been taken
    HelperThreads* owner = nullptr;
  };

  static uint32_t standbyLoop(void* raw);
  // Hands the run to a waiting thread or a new standby thread; false when
  // every slot is busy or no thread could be started.
  bool handOver(ThreadProcedure procedure, void* argument, Semaphore* done);
  void stopUnderLoaderLock();

  std::atomic<bool> stopping_{false};
  ParkingGroup parking_;  // the standby threads, at a stop under the loader lock
  int slotsInUse_;  // the first slotsInUse_ of slots_; constant
  Slot slots_[kStandbyHelpers];
};

// One run of `procedure(argument)` on a helper thread. The destructor waits
// until the procedure has returned, so the run never outlives its owner's
// data, also when the owner's scope is left by an exception.
class HelperRun {
 public:
  HelperRun(ThreadProcedure procedure, void* argument);
  ~HelperRun() { wait(); }
  HelperRun(const HelperRun&) = delete;
  HelperRun& operator=(const HelperRun&) = delete;

  // False when no thread could be had (the procedure does not run), and
  // once wait() has returned.
  bool started() const { return standby_ || thread_ != nullptr; }
  // Waits until the procedure has returned; returns at once after the first
  // call or when nothing started.
  void wait();

 private:
  Semaphore done_{0, 1};
  bool standby_ = false;            // a standby thread runs it; done_ tells its end
  ThreadHandle* thread_ = nullptr;  // otherwise a thread of its own, joined by wait()
};

// How many helper threads a task of `work` units takes beside its caller:
// one for each `workPerHelper` units (none below that), no more than the
// processors the caller may use less its own but one at least, and at most
// `most`. `cap`, when positive, stands for the processors less one (tests).
// Asks the system for the processors only when the task is large enough.
int32_t helperThreadsFor(int64_t work, int64_t workPerHelper, int32_t most, int32_t cap = 0);

// Test builds only: after `runs` more HelperRuns have had a thread, every
// further one gets none, as when the system refuses threads (started() is
// false); a negative value turns it off.
void refuseHelperRunsAfter(int runs);

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_HELPER_THREADS_H_
