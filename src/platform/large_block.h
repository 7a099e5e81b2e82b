// Large blocks of memory straight from the system, for stores that fill
// tens of megabytes and keep them as long as a table lives.
//
// A LargeBlock owns one mapping and frees it when it goes. The system hands
// out pages as they are first touched, so the untouched tail of a block
// costs address space, not memory.
//  - POSIX: an anonymous mmap. A block of 2 MiB or more starts on a 2 MiB
//    boundary and asks for transparent huge pages, which the system gives
//    where its policy allows.
//  - Windows: VirtualAlloc, reserved and committed at once (64 KiB
//    granularity).
//
// Thread safety: allocation and freeing are thread-safe; one block belongs
// to one owner.
#ifndef TABULO_PLATFORM_LARGE_BLOCK_H_
#define TABULO_PLATFORM_LARGE_BLOCK_H_

#include <cstddef>

namespace tabulo::platform {

class LargeBlock {
 public:
  LargeBlock() = default;
  // A block of at least `bytes` bytes (rounded up to the system's
  // granularity; size() tells). Throws std::bad_alloc when the system
  // refuses.
  static LargeBlock allocate(size_t bytes);

  ~LargeBlock() { release(); }
  LargeBlock(LargeBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  LargeBlock& operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
      release();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

  // Gives the memory of the pages that lie wholly after the first `bytes`
  // back to the system; the block stays whole and usable, and those pages
  // come back when they are touched again. The contents from `bytes` on
  // are lost. On POSIX, where huge pages back the block, the one that holds
  // the block's last used byte is whole in memory, touched or not: this
  // splits it, keeps only what is used and asks that it stay split (the
  // system would otherwise make it whole again in the background), until
  // allowHugePagesAgain(). On Windows blocks come in small pages, and the
  // pages after `bytes` are left as they are: those never touched cost
  // nothing.
  void dropPagesFrom(size_t bytes);
  // Asks for huge pages over the whole block again, as allocate() did: for
  // a block that is filled anew after dropPagesFrom.
  void allowHugePagesAgain();

 private:
  LargeBlock(unsigned char* data, size_t size) : data_(data), size_(size) {}
  void release();

  unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

// Test builds make these allocations fail on demand: allocation_seam.h.

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_LARGE_BLOCK_H_
