/*
 * Grows and shrinks the row list by copying its entries to a newly allocated block, with moveTo as
 * the one place that does so.
 */
#include "engine/row_list.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace tabulo {

void RowList::moveTo(size_t count) {
  if (count > SIZE_MAX / sizeof(Entry)) throw std::bad_alloc();
  // Allocated before any member changes, so a throw leaves the list intact. `count` must be at
  // least size_.
  platform::LargeBlock larger = platform::LargeBlock::allocate(count * sizeof(Entry));
  if (size_ > 0) std::memcpy(larger.data(), block_.data(), size_ * sizeof(Entry));
  block_ = std::move(larger);
}

void RowList::reserve(size_t count) {
  if (count > capacity()) moveTo(count);
}

void RowList::append(const Entry* rows, size_t count) {
  if (count == 0) return;
  if (count > capacity() - size_) {
    if (count > SIZE_MAX - size_) throw std::bad_alloc();
    const size_t needed = size_ + count;
    // With 4 of 4 entries used, appending 1 asks for 8; appending 10 asks for 14.
    const size_t doubled = capacity() <= SIZE_MAX / 2 ? 2 * capacity() : SIZE_MAX;
    moveTo(needed > doubled ? needed : doubled);
  }
  std::memcpy(entries() + size_, rows, count * sizeof(Entry));
  size_ += count;
}

void RowList::release() {
  block_ = platform::LargeBlock();
  size_ = 0;
}

void RowList::shrinkWhenHalfEmpty() {
  // With room for 10, 5 entries stay and 4 move.
  if (capacity() / 2 <= size_) return;
  if (size_ == 0) {
    release();
    return;
  }
  try {
    moveTo(size_);
  } catch (const std::bad_alloc&) {
    // The list stays where it is, in its larger block.
  }
}

}  // namespace tabulo
