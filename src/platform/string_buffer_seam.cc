// The allocation-failure seam shared by both string buffer backends (see
// string_buffer.h): the backends ask it before each allocation.
#include "platform/string_buffer.h"

#include <atomic>

namespace tabulo::platform {
namespace {
std::atomic<int64_t> gCountdown{0};  // 0: disarmed
std::atomic<bool (*)()> gHook{nullptr};
}  // namespace

void failStringBufferAllocation(int64_t nth) { gCountdown.store(nth > 0 ? nth : 0); }
void setStringBufferFailureHook(bool (*hook)()) { gHook.store(hook); }

bool stringBufferAllocationFails() {
#if defined(TABULO_TEST_SEAMS)
  if (gCountdown.load(std::memory_order_relaxed) > 0 && gCountdown.fetch_sub(1) == 1) return true;
  bool (*hook)() = gHook.load(std::memory_order_relaxed);
  return hook != nullptr && hook();
#else
  return false;
#endif
}

}  // namespace tabulo::platform
