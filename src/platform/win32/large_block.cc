// Windows large blocks: VirtualAlloc, reserved and committed in one call.
#include "platform/large_block.h"
#include "platform/allocation_seam.h"

#include <windows.h>

#include <cstdint>
#include <new>

namespace tabulo::platform {
namespace {

// 64 KiB, the step at which VirtualAlloc places reservations.
constexpr size_t kGranularity = size_t{64} << 10;

}  // namespace

LargeBlock LargeBlock::allocate(size_t bytes) {
  if (allocationFailsForTest()) throw std::bad_alloc();
  if (bytes == 0) bytes = 1;
  // Keeps the rounding sum below from wrapping round to a tiny size.
  if (bytes > SIZE_MAX - kGranularity) throw std::bad_alloc();
  // Rounds up to whole steps: 1 byte gives 65536, 65537 bytes give 131072.
  const size_t size = (bytes + kGranularity - 1) / kGranularity * kGranularity;
  void* start = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (start == nullptr) throw std::bad_alloc();
  return LargeBlock(static_cast<unsigned char*>(start), size);
}

// Blocks come in small pages, each in memory only once touched: the
// untouched pages after `bytes` cost nothing already.
void LargeBlock::dropPagesFrom(size_t) {}
void LargeBlock::allowHugePagesAgain() {}

void LargeBlock::release() {
  // MEM_RELEASE requires a size of 0 and the address that VirtualAlloc returned. Clearing the
  // fields afterwards makes a second release harmless.
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace tabulo::platform
