// RowList: the addresses of a table's rows, in file order, in one large
// block (platform/large_block.h).
//
// A 1M-row table lists 8 MB of addresses. In ordinary heap memory those come
// in small pages, and a first load in a process paid one page fault per
// 4 KiB of them, on a virtual machine a fault costing many microseconds.
// A large block of 2 MiB or more asks for huge pages: four faults instead of
// two thousand. Growth moves the list to a block twice as large, as a vector
// does, and a reload reuses the block of the table before.
//
// Invariants: size_ <= capacity(); the first size_ entries of block_ are the
// list.
//
// Thread safety: none; the owner (TableStore) serialises its use.
#ifndef TABULO_ENGINE_ROW_LIST_H_
#define TABULO_ENGINE_ROW_LIST_H_

#include <cstddef>

#include "platform/large_block.h"

namespace tabulo {

class RowList {
 public:
  using Entry = const unsigned char*;

  RowList() = default;
  RowList(const RowList&) = delete;
  RowList& operator=(const RowList&) = delete;

  size_t size() const { return size_; }
  size_t capacity() const { return block_.size() / sizeof(Entry); }
  const Entry* data() const { return entries(); }
  // REQUIRES: index < size().
  Entry operator[](size_t index) const { return entries()[index]; }

  // Makes room for `count` entries in all. Throws std::bad_alloc, and then
  // leaves the list as it was.
  void reserve(size_t count);
  // Appends `count` entries. Throws std::bad_alloc, and then leaves the list
  // as it was.
  void append(const Entry* rows, size_t count);
  // Empties the list and keeps its room.
  void clear() { size_ = 0; }
  // Empties the list and gives its room back.
  void release();
  // Moves the list to a block of its own size when it holds less than half
  // of its room. Keeps the larger block when memory for the move is short.
  void shrinkWhenHalfEmpty();

 private:
  Entry* entries() const { return reinterpret_cast<Entry*>(block_.data()); }
  // Moves the list to a block of at least `count` entries.
  void moveTo(size_t count);

  platform::LargeBlock block_;
  size_t size_ = 0;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_LIST_H_
