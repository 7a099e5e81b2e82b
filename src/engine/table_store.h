// TableStore: the loaded table held in memory, header and rows.
//
// The header is a short array of WideStrings. The rows are blocks
// (row_block.h) written by one or more RowArenas, which the store owns, and
// the store keeps their addresses in file order.
//
// Invariants:
//  - Every row address points into one of arenas_, so a RowView and every
//    view it hands out stay valid until clear() or destruction.
//  - containsZeroUnit() is true when some stored cell holds a U+0000 unit; the
//    criteria then cut cells at their first zero unit, as the string type's
//    zero-terminated comparisons do.
//
// Thread safety: none. Concurrent readers are fine while nobody changes the
// store; loading threads write only into arenas of their own.
#ifndef TABULO_ENGINE_TABLE_STORE_H_
#define TABULO_ENGINE_TABLE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/row_arena.h"
#include "engine/row_block.h"
#include "engine/row_list.h"
#include "engine/spare_chunks.h"
#include "foundation/wide_string.h"

namespace tabulo {

class TableStore {
 public:
  TableStore() = default;
  TableStore(const TableStore&) = delete;
  TableStore& operator=(const TableStore&) = delete;

  // Drops the header, every row and every arena, and gives their memory back.
  void clear();
  // Drops the header and every row as clear() does, but keeps the arenas'
  // chunks as spares for the arenas of the next load (addArena) until
  // releaseSpares(). Never fails: when memory to list the spares runs out,
  // it clears as clear() does.
  void clearKeepingChunks();
  // Frees the spares that the load did not take, the unused tails of the
  // chunks the arenas were filling (RowArena::dropUnusedTail), and the row
  // list's room beyond twice what it holds.
  void releaseSpares();

  void setHeader(std::vector<WideString> names) { header_ = std::move(names); }
  int32_t fieldCount() const { return static_cast<int32_t>(header_.size()); }
  // REQUIRES: 0 <= index < fieldCount().
  const WideString& fieldName(int32_t index) const { return header_[index]; }
  const std::vector<WideString>& header() const { return header_; }

  int32_t rowCount() const { return static_cast<int32_t>(rows_.size()); }
  // The number of rows, also beyond what rowCount can tell (a load checks
  // it before the table is used).
  size_t rowsHeld() const { return rows_.size(); }
  // REQUIRES: 0 <= row < rowCount().
  RowView row(int32_t row) const { return RowView(rows_[row]); }
  // Asks the processor to start fetching the first cache lines of a row that
  // a scan will read soon. A scan waits on memory far more than it compares,
  // and the processor's own prefetching, left alone, was measured to hide
  // only part of that wait. Never faults, whatever lies behind the row.
  // REQUIRES: 0 <= row < rowCount().
  void prefetchRow(int32_t row) const {
#if defined(__GNUC__)
    const unsigned char* block = rows_[row];
    __builtin_prefetch(block);
    __builtin_prefetch(block + 64);
    __builtin_prefetch(block + 128);
#else
    static_cast<void>(row);
#endif
  }
  // The same for the row's entry in the list of rows, which prefetchRow
  // reads: a scan that skips rows fetches that entry further ahead.
  void prefetchRowEntry(int32_t row) const {
#if defined(__GNUC__)
    __builtin_prefetch(rows_.data() + row);
#else
    static_cast<void>(row);
#endif
  }
  bool containsZeroUnit() const;
  // The bytes the rows take: their arenas' chunks and the list of rows.
  size_t bytesHeld() const;

  // A new arena for rows with chunks of about `chunkBytes` (RowArena), owned
  // by the store and valid until clear(). It takes spares that fit its chunk
  // size as it needs chunks; spares of a size that it does not take are
  // freed now. Every arena of one load has the same chunk size.
  RowArena* addArena(size_t chunkBytes = RowArena::kMinChunkBytes);
  // Makes room for `rows` rows in all, so that appending up to there never
  // moves the list of rows. Only a hint: when memory for it is short, the
  // list grows as rows come instead.
  void reserveRows(size_t rows);
  // Appends rows written into arenas of this store, in this order.
  void appendRows(const std::vector<const unsigned char*>& blocks);

 private:
  std::vector<WideString> header_;
  RowList rows_;  // blocks inside arenas_
  std::vector<std::unique_ptr<RowArena>> arenas_;
  SpareChunks spares_;  // chunks of the table before, until taken or released
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_TABLE_STORE_H_
