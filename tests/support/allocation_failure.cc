#include "support/allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/allocation_seam.h"

namespace tabulo::testing {
namespace {
std::atomic<int64_t> gCountdown{0};  // 0: disarmed
std::atomic<bool> gFailed{false};

// Counts one allocation down; true for the one that must fail.
bool consumeCountdown() {
  if (gCountdown.load(std::memory_order_relaxed) > 0 && gCountdown.fetch_sub(1) == 1) {
    gFailed.store(true);
    return true;
  }
  return false;
}

}  // namespace

void failAllocation(int64_t nth) {
  gFailed.store(false);
  gCountdown.store(nth);
  platform::setAllocationFailureHook(nth > 0 ? &consumeCountdown : nullptr);
}

bool allocationFailed() { return gFailed.load(); }

void* allocateOrFail(std::size_t size) {
  if (consumeCountdown()) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace tabulo::testing

void* operator new(std::size_t size) { return tabulo::testing::allocateOrFail(size); }
void* operator new[](std::size_t size) { return tabulo::testing::allocateOrFail(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
// The non-throwing forms report failure with null; they must come from the
// same allocator as the rest, as every form is freed by the operators above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return tabulo::testing::allocateOrFail(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return tabulo::testing::allocateOrFail(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
