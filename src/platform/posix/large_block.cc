// POSIX large blocks: anonymous mappings, 2 MiB aligned from 2 MiB up and
// marked MADV_HUGEPAGE, so that a system whose transparent huge pages are
// given on request ("madvise", the usual default) backs them with huge
// pages: one page fault per 2 MiB instead of 512.
//
// Measured on the benchmark machine (a KVM guest, 2 cores, huge pages on
// request, defrag on request), 1M-row table: a load in a warm process took
// 54 page faults instead of 27 thousand, 35 ms of system time instead of
// 200, 160-210 ms instead of 340-370; a first load in a fresh process 285 ms
// instead of 355. On another guest of the same kind with fragmented memory
// the mark once cost more than it saved (direct compaction): the mark is a
// request, and the kernel's policy decides what it costs.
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
  // Only a request: a kernel without transparent huge pages says EINVAL
  // and the block stays in small pages.
  if (huge) madvise(start, size, MADV_HUGEPAGE);
  return LargeBlock(start, size);
}

void LargeBlock::dropPagesFrom(size_t bytes) {
  const size_t from = roundUp(bytes, pageSize());
  if (data_ == nullptr || from >= size_) return;
  // Only advice: where the system refuses, the pages stay as they are.
  madvise(data_ + from, size_ - from, MADV_DONTNEED);
  // The huge page split above, if any: the system's merger of small pages
  // (khugepaged) would make it whole again, dropped pages and all.
  if (size_ < kHugePage || from % kHugePage == 0) return;
  const size_t split = from / kHugePage * kHugePage;
  madvise(data_ + split, kHugePage < size_ - split ? kHugePage : size_ - split, MADV_NOHUGEPAGE);
}

void LargeBlock::allowHugePagesAgain() {
  if (data_ != nullptr && size_ >= kHugePage) madvise(data_, size_, MADV_HUGEPAGE);
}

void LargeBlock::release() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace tabulo::platform
