#include "framework/thread_registry.h"

#include "platform/module_entry.h"

namespace tabulo {
namespace {

std::atomic<ThreadRegistry*> gThreadRegistry{nullptr};
std::atomic<bool> gModuleStopping{false};

}  // namespace

ThreadRegistry::ThreadRegistry() {
  gModuleStopping.store(false);
  gThreadRegistry.store(this);
}

ThreadRegistry::~ThreadRegistry() {
  stopAndJoinAll();
  gThreadRegistry.store(nullptr);
}

void ThreadRegistry::waitForTurn(uint32_t threadId, CallSequencer* sequencer,
                                 CallSequencer::Turn* turn) {
  bool listed = false;
  try {
    waitingTurns_.set(threadId, turn);
    listed = true;
  } catch (...) {
    // No memory to list it: a stop then ends this thread inside its wait.
  }
  sequencer->waitTurn(turn);
  if (listed) waitingTurns_.erase(threadId);
}

void ThreadRegistry::parkAndTerminateAll() {
  const int32_t threads = threads_.entryCount();
  // A thread woken before its turn parks instead of running its command; a
  // thread still listed after it woke parks after its command, so its turn
  // outlives the release here.
  for (auto position = waitingTurns_.firstPosition(); !position.atEnd();) {
    uint32_t id = 0;
    CallSequencer::Turn* turn = nullptr;
    if (!waitingTurns_.nextEntry(&position, &id, &turn)) break;
    turn->ready.release(1);
  }
  parking_.waitUntilParked(threads);
  terminateAll();
}

void ThreadRegistry::terminateAll() {
  for (;;) {
    auto position = threads_.firstPosition();
    uint32_t id = 0;
    platform::ThreadHandle* handle = nullptr;
    if (position.atEnd() || !threads_.nextEntry(&position, &id, &handle)) break;
    // Whoever removes a thread's entry closes its handle: here, or the
    // thread itself when it finished first (see the dispatch core).
    if (!threads_.erase(id)) continue;
    platform::terminateThread(handle, 0xFFFFFFFFu);
    platform::closeThread(handle);
  }
}

void ThreadRegistry::stopAndJoinAll() {
  gModuleStopping.store(true);
  if (platform::insideLoaderDetach()) {
    parkAndTerminateAll();
    platform::releaseClosedThreads();
    return;
  }
  while (threads_.entryCount() > 0) platform::sleepMilliseconds(1);
  platform::reapClosedThreads();
}

ThreadRegistry* currentThreadRegistry() { return gThreadRegistry.load(); }
std::atomic<bool>& moduleStopping() { return gModuleStopping; }

}  // namespace tabulo
