// The allocation-failure seam shared by both backends' string buffers and
// large blocks (see allocation_seam.h).
#include "platform/allocation_seam.h"

#include <atomic>

namespace tabulo::platform {
namespace {
std::atomic<bool (*)()> gHook{nullptr};
}  // namespace

void setAllocationFailureHook(bool (*hook)()) { gHook.store(hook); }

bool allocationFailsForTest() {
#if defined(TABULO_TEST_SEAMS)
  bool (*hook)() = gHook.load(std::memory_order_relaxed);
  return hook != nullptr && hook();
#else
  return false;
#endif
}

}  // namespace tabulo::platform
