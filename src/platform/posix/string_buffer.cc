// POSIX string buffers: a uint32_t byte length in front of the units, the
// whole block from malloc.
//
// A large buffer (a window of many rows) asks for transparent huge pages
// over its whole 2 MiB stretches before anything is written to it: the text
// is written once into fresh memory, and on the benchmark machine each first
// touch of a small page costs more than writing it (a 195 MB window took 47
// thousand page faults). The block is still malloc's and goes back with
// free(); the request only changes how the kernel backs it.
#include "platform/string_buffer.h"
#include "platform/allocation_seam.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tabulo::platform {
namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);

uint32_t* posixPrefixOf(const char16_t* buffer) {
  return reinterpret_cast<uint32_t*>(
      reinterpret_cast<char*>(const_cast<char16_t*>(buffer)) - kPrefixBytes);
}

char16_t* posixUnitsOf(void* block) {
  return reinterpret_cast<char16_t*>(static_cast<char*>(block) + kPrefixBytes);
}

size_t posixBlockSize(uint32_t count) {
  return kPrefixBytes + (static_cast<size_t>(count) + 1) * sizeof(char16_t);
}

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Below this a buffer is left to malloc's defaults: few faults to save.
constexpr size_t kHugePageRequestBytes = size_t{8} << 20;

void posixRequestHugePages(void* block, size_t bytes) {
  if (bytes < kHugePageRequestBytes) return;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  // Only a request: where it is refused the block keeps small pages.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

char16_t* allocStringBuffer(const char16_t* source, uint32_t count) {
  if (count > kMaxStringBufferUnits || allocationFailsForTest()) throw std::bad_alloc();
  void* block = std::malloc(posixBlockSize(count));
  if (block == nullptr) throw std::bad_alloc();
  posixRequestHugePages(block, posixBlockSize(count));
  *static_cast<uint32_t*>(block) = count * 2u;
  char16_t* units = posixUnitsOf(block);
  if (source != nullptr && count > 0) {
    std::memcpy(units, source, count * sizeof(char16_t));
  }
  units[count] = 0;
  return units;
}

void reallocStringBuffer(char16_t** buffer, const char16_t* source,
                         uint32_t count) {
  char16_t* old = *buffer;
  if (count > kMaxStringBufferUnits) throw std::bad_alloc();
  if (old == nullptr) {
    *buffer = allocStringBuffer(source, count);
    return;
  }
  const char16_t* oldEnd = old + stringBufferLength(old) + 1;
  const bool sourceInside = source != nullptr && source >= old && source < oldEnd;
  if (sourceInside) {
    // Copy out first: realloc may move the block.
    char16_t* fresh = allocStringBuffer(source, count);
    freeStringBuffer(old);
    *buffer = fresh;
    return;
  }
  if (allocationFailsForTest()) throw std::bad_alloc();
  void* block = std::realloc(posixPrefixOf(old), posixBlockSize(count));
  if (block == nullptr) throw std::bad_alloc();  // the old block is untouched
  posixRequestHugePages(block, posixBlockSize(count));
  *static_cast<uint32_t*>(block) = count * 2u;
  char16_t* units = posixUnitsOf(block);
  if (source != nullptr && count > 0) {
    std::memcpy(units, source, count * sizeof(char16_t));
  }
  units[count] = 0;
  *buffer = units;
}

void freeStringBuffer(char16_t* buffer) {
  if (buffer != nullptr) std::free(posixPrefixOf(buffer));
}

uint32_t stringBufferLength(const char16_t* buffer) {
  return buffer == nullptr ? 0 : *posixPrefixOf(buffer) / 2u;
}

}  // namespace tabulo::platform
