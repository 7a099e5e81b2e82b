#include "framework/thread_registry.h"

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

void ThreadRegistry::terminateAll() {
  for (;;) {
    auto position = threads_.firstPosition();
    uint32_t id = 0;
    platform::ThreadHandle* handle = nullptr;
    if (position.atEnd() || !threads_.nextEntry(&position, &id, &handle)) break;
    threads_.erase(id);
    platform::terminateThread(handle, 0xFFFFFFFFu);
  }
}

void ThreadRegistry::stopAndJoinAll() {
  gModuleStopping.store(true);
  while (threads_.entryCount() > 0) platform::sleepMilliseconds(1);
  platform::reapClosedThreads();
}

ThreadRegistry* currentThreadRegistry() { return gThreadRegistry.load(); }
std::atomic<bool>& moduleStopping() { return gModuleStopping; }

}  // namespace tabulo
