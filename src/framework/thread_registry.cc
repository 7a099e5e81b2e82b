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

void ThreadRegistry::parkAndTerminateAll() {
  // At process exit the system has ended every other thread, perhaps inside
  // a lock of ours: nothing here may touch them or their locks.
  if (platform::processExiting()) return;
  const int32_t threads = threads_.entryCount();
  // A command thread parks before its next call and after each call.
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
  if (platform::processExiting()) return;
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
