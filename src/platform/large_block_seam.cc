// The allocation-failure seam shared by both large block backends (see
// large_block.h): the backends ask it before each allocation.
#include "platform/large_block.h"

#include <atomic>

namespace tabulo::platform {
namespace {
std::atomic<bool (*)()> gHook{nullptr};
}  // namespace

void setLargeBlockFailureHook(bool (*hook)()) { gHook.store(hook); }

bool largeBlockAllocationFails() {
#if defined(TABULO_TEST_SEAMS)
  bool (*hook)() = gHook.load(std::memory_order_relaxed);
  return hook != nullptr && hook();
#else
  return false;
#endif
}

}  // namespace tabulo::platform
