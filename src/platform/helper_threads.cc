#include "platform/helper_threads.h"

#include "platform/module_entry.h"
#include "platform/thread.h"
#include "platform/thread_parking.h"

namespace tabulo::platform {
namespace {

std::atomic<HelperThreads*> gCurrentHelpers{nullptr};
std::atomic<int> gHelperRunBudget{-1};  // runs left before none gets a thread; -1: never

// Whether the test seam refuses this run a thread.
bool runRefused() {
#if defined(TABULO_TEST_SEAMS)
  int budget = gHelperRunBudget.load();
  while (budget >= 0) {
    if (budget == 0) return true;
    if (gHelperRunBudget.compare_exchange_weak(budget, budget - 1)) return false;
  }
#endif
  return false;
}

}  // namespace

HelperThreads::HelperThreads(int standby)
    : slotsInUse_(standby < 0 ? 0 : standby > kStandbyHelpers ? kStandbyHelpers : standby) {
  for (Slot& slot : slots_) slot.owner = this;
  if (slotsInUse_ > 0) gCurrentHelpers.store(this, std::memory_order_release);
}

HelperThreads::~HelperThreads() {
  HelperThreads* self = this;
  gCurrentHelpers.compare_exchange_strong(self, nullptr);
  stopping_.store(true);
  if (insideLoaderDetach()) {
    stopUnderLoaderLock();
    return;
  }
  // Every run has ended (their callers are gone), so each thread waits or is
  // about to: told to end, it returns from its loop.
  for (Slot& slot : slots_) {
    if (slot.thread == nullptr) continue;
    slot.go.release();
    joinThread(slot.thread);
    slot.thread = nullptr;
  }
}

void HelperThreads::stopUnderLoaderLock() {
  // At process exit the system has already ended the threads, perhaps
  // inside a wait of ours: releasing `go` would walk their dead wait records.
  if (processExiting()) return;
  // Each thread is woken; one still running a run (of a command thread the
  // stop has ended) finds the wake-up when it is back. Told to stop, each
  // parks, out of every wait of ours, and is ended there; one that does not
  // park in time is ended where it runs.
  int32_t threads = 0;
  for (Slot& slot : slots_) {
    if (slot.thread == nullptr) continue;
    ++threads;
    slot.go.release();
  }
  parking_.waitUntilParked(threads);
  for (Slot& slot : slots_) {
    if (slot.thread == nullptr) continue;
    terminateThread(slot.thread, 1);
    waitForThread(slot.thread, 1000);
    closeThread(slot.thread);
    slot.thread = nullptr;
  }
  releaseClosedThreads();
}

int HelperThreads::standbyCount() const {
  int count = 0;
  for (const Slot& slot : slots_) count += slot.state.load() != kEmpty ? 1 : 0;
  return count;
}

uint32_t HelperThreads::standbyLoop(void* raw) {
  auto* slot = static_cast<Slot*>(raw);
  for (;;) {
    slot->go.wait();
    if (slot->pending) {
      slot->pending = false;
      widenPlacedThread(slot->thread);
      const ThreadProcedure procedure = slot->procedure;
      void* const argument = slot->argument;
      Semaphore* const done = slot->done;
      procedure(argument);
      // From here the slot may be handed to the next run; `done` belongs to
      // the run that just ended and is released last.
      slot->state.store(kIdle, std::memory_order_release);
      done->release();
      // A stop sets stopping_ before it releases `go`. Its release may have
      // merged with the hand-over's (`go` counts to one), so it is not waited
      // for: a thread that read false here goes back to a wait that the
      // stop's release, still to come, ends.
      if (!slot->owner->stopping_.load()) continue;
      slot->owner->parking_.parkIfAsked();  // under the loader lock: never returns
      return 0;
    }
    if (slot->owner->stopping_.load()) {
      slot->owner->parking_.parkIfAsked();  // under the loader lock: never returns
      return 0;
    }
  }
}

bool HelperThreads::handOver(ThreadProcedure procedure, void* argument, Semaphore* done) {
  if (stopping_.load()) return false;
  const auto give = [&](Slot& slot) {
    slot.procedure = procedure;
    slot.argument = argument;
    slot.done = done;
    slot.pending = true;
    placeAwayFromCaller(slot.thread);
  };
  for (int i = 0; i < slotsInUse_; ++i) {
    Slot& slot = slots_[i];
    int32_t expected = kIdle;
    if (slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
      give(slot);
      slot.go.release();
      return true;
    }
  }
  for (int i = 0; i < slotsInUse_; ++i) {
    Slot& slot = slots_[i];
    int32_t expected = kEmpty;
    if (!slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
    ThreadHandle* thread = nullptr;
    try {
      thread = createSuspendedThread(&HelperThreads::standbyLoop, &slot, nullptr);
    } catch (...) {
      thread = nullptr;  // no memory for the thread's record
    }
    if (thread == nullptr) {
      slot.state.store(kEmpty, std::memory_order_release);
      return false;
    }
    slot.thread = thread;
    give(slot);
    slot.go.release();
    resumeThread(thread);
    return true;
  }
  return false;
}

int32_t helperThreadsFor(int64_t work, int64_t workPerHelper, int32_t most, int32_t cap) {
  const int64_t wanted = workPerHelper > 0 ? work / workPerHelper : 0;
  if (wanted < 1) return 0;
  int32_t helpers = wanted < most ? static_cast<int32_t>(wanted) : most;
  const int32_t processorsLeft = cap > 0 ? cap : usableProcessors() - 1;
  if (helpers > processorsLeft) helpers = processorsLeft > 1 ? processorsLeft : 1;
  return helpers;
}

void refuseHelperRunsAfter(int runs) { gHelperRunBudget.store(runs); }

HelperRun::HelperRun(ThreadProcedure procedure, void* argument) {
  if (runRefused()) return;
  HelperThreads* helpers = gCurrentHelpers.load(std::memory_order_acquire);
  if (helpers != nullptr && helpers->handOver(procedure, argument, &done_)) {
    standby_ = true;
    return;
  }
  thread_ = startHelperThread(procedure, argument);
}

void HelperRun::wait() {
  if (standby_) {
    done_.wait();
    standby_ = false;
  }
  if (thread_ != nullptr) {
    joinThread(thread_);
    thread_ = nullptr;
  }
}

}  // namespace tabulo::platform
