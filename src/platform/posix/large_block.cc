// POSIX large blocks: anonymous mappings, 2 MiB aligned from 2 MiB up.
//
// They are not marked MADV_HUGEPAGE. Measured on the benchmark machine (a
// KVM guest, transparent huge pages on madvise): with the mark, a 1M-row
// load took 3 thousand page faults instead of 30 thousand, but its system
// time rose from about 80 ms to 230..560 ms, and its wall time with it. The
// alignment still lets a system that gives huge pages to every mapping
// ("always") back whole blocks with them.
#include "platform/large_block.h"
#include "platform/allocation_seam.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace tabulo::platform {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

size_t pageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<size_t>(size) : 4096;
}

}  // namespace

LargeBlock LargeBlock::allocate(size_t bytes) {
  if (allocationFailsForTest()) throw std::bad_alloc();
  if (bytes == 0) bytes = 1;
  const bool huge = bytes >= kHugePage;
  const size_t unit = huge ? kHugePage : pageSize();
  if (bytes > SIZE_MAX - 2 * unit) throw std::bad_alloc();
  const size_t size = roundUp(bytes, unit);
  // A block of a huge page or more is cut out of a mapping one huge page
  // larger, so that it can start on a boundary; the two ends left over go
  // back at once.
  const size_t mapped = huge ? size + kHugePage : size;
  void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<unsigned char*>(base);
  if (huge) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(base);
    const size_t head = roundUp(address, kHugePage) - address;
    if (head > 0) munmap(base, head);
    start += head;
    const size_t tail = mapped - head - size;
    if (tail > 0) munmap(start + size, tail);
  }
  return LargeBlock(start, size);
}

void LargeBlock::release() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace tabulo::platform
