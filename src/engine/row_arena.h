// RowArena: where rows are written while a table loads.
//
// An arena hands out row blocks (row_block.h) from large chunks that it owns
// and never moves, so a block's address stays valid for the arena's life.
// Chunks come straight from the system (platform/large_block.h), of the size
// fixed at construction, or spares of the table before of up to 1.5 times
// that size (largestSpareFor): a loader that knows the file's size picks
// chunks that hold its share of the table in one or two, so that the arena
// costs a handful of system calls and, with huge pages, one page fault per
// 2 MiB.
// Each loading thread writes into its own arena; the TableStore keeps the
// arenas and the ordered list of block addresses.
// A load that replaces a table lends the arenas the chunks of the table it
// replaces (spare_chunks.h), taken before the system is asked for new ones.
//
// Invariants:
//  - A block lies wholly inside one chunk, and at least kCopySlack bytes of
//    the chunk follow every block, so that a copy may write a little past a
//    row's end (see appendAsciiRow), which the next block overwrites, and a
//    reader may read as far past a row's end (values of no meaning).
//  - A row too large for a normal chunk gets a chunk of its own.
//
// Thread safety: none; one arena belongs to one writing thread at a time.
#ifndef TABULO_ENGINE_ROW_ARENA_H_
#define TABULO_ENGINE_ROW_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/spare_chunks.h"
#include "platform/large_block.h"

namespace tabulo {

// The bounds of one piece of a line, [begin, end) in units or bytes.
struct CellBounds {
  uint32_t begin;
  uint32_t end;
};

class alignas(64) RowArena {
 public:
  // Bytes that a copy may write past the end of a block: a cell goes in
  // groups of 16 bytes, the cells of appendTabbedByteRow 32 bytes at least,
  // so a copy overshoots by at most 31.
  static constexpr size_t kCopySlack = 32;
  // Bytes that those copies may read past the end of a cell.
  static constexpr size_t kReadSlack = 32;

  // The smallest and largest chunk sizes that the constructor accepts.
  static constexpr size_t kMinChunkBytes = size_t{4} << 20;
  static constexpr size_t kMaxChunkBytes = size_t{64} << 20;

  // `chunkBytes` brought into [kMinChunkBytes, kMaxChunkBytes].
  static size_t clampChunkBytes(size_t chunkBytes);

  // Chunks of `chunkBytes` (clamped); when `spares` is given, a chunk of
  // that size up to half as large again is taken from there first. The
  // spares must outlive the arena.
  explicit RowArena(size_t chunkBytes = kMinChunkBytes, SpareChunks* spares = nullptr);

  // The largest spare that an arena of `chunkBytes` (clamped) takes.
  static size_t largestSpareFor(size_t chunkBytes) { return chunkBytes + chunkBytes / 2; }
  RowArena(const RowArena&) = delete;
  RowArena& operator=(const RowArena&) = delete;

  // Writes a row whose cells are the given pieces of `units`; returns its
  // block, in byte text when every unit of the pieces is below U+0100.
  // `containsZeroUnit` says whether any piece holds a zero unit.
  const unsigned char* appendRow(const char16_t* units, const CellBounds* cells,
                                 size_t cellCount, bool containsZeroUnit);
  // The same for a line of ASCII bytes (each byte is its own code unit),
  // always in byte text.
  // REQUIRES: no byte of a cell is 0 or above 0x7F, and kReadSlack bytes
  // after the end of every cell may be read (their values do not matter).
  const unsigned char* appendAsciiRow(const char* bytes, const CellBounds* cells,
                                      size_t cellCount);
  // The same for a line of Latin-1 bytes, each the code unit of its value.
  // REQUIRES: no byte of a cell is 0, and kReadSlack bytes after the end of
  // every cell may be read.
  const unsigned char* appendByteRow(const unsigned char* bytes, const CellBounds* cells,
                                     size_t cellCount);

  // The bytes of every chunk the arena holds.
  size_t bytesHeld() const;

  // The same for a line of Latin-1 bytes whose TABs lie at tabs[0 ..
  // tabCount), in increasing order: its cells trimmed as cellsFromTabs
  // (line_cells.h) trims them, cut, trimmed and copied in one pass.
  // REQUIRES: no byte of the line is 0, and kReadSlack bytes after it may
  // be read.
  const unsigned char* appendTabbedByteRow(const unsigned char* bytes, uint32_t length,
                                           const uint32_t* tabs, uint32_t tabCount);
  // The same for a record with quoted cells whose TABs outside them lie at
  // tabs[0 .. tabCount): its cells are those of its plain line
  // (QuotedPieceCut, quoted_cells.h), the quoted cells that need it
  // unquoted in `bytes`, each inside its own piece.
  const unsigned char* appendQuotedByteRow(unsigned char* bytes, uint32_t length,
                                           const uint32_t* tabs, uint32_t tabCount);
  // The same in a row marked kQuotedCells (row_block.h), whose quoted cells
  // that hold more than their text between two quotes are kept as the
  // record has them, trimmed, and unquoted by their reader when read
  // (KeptQuotedPieceCut, quoted_cells.h); or null, with nothing written,
  // when the pieces hold more than kMaxByteEnd bytes, so that every cell of
  // such a row fits the reader's own storage (byte_cell_reader.h).
  // REQUIRES: every piece that holds a quote starts with it (a quote
  // elsewhere in a piece would read as a quoted cell once trimmed), no
  // byte of the record is 0, and kReadSlack bytes after it may be read.
  const unsigned char* appendQuotedPiecesRow(const unsigned char* bytes, uint32_t length,
                                             const uint32_t* tabs, uint32_t tabCount);

  // Whether some row written here holds a zero unit.
  bool containsZeroUnit() const { return containsZeroUnit_; }

  // Gives the memory after the last block of the chunk being filled back to
  // the system (platform::LargeBlock::dropPagesFrom): called when a load is
  // done, where each of its arenas would otherwise keep up to a huge page
  // of that tail. The arena may still write there.
  void dropUnusedTail();

  // Gives every chunk to the caller; every block written here is gone with
  // them, asking for huge pages again where a tail was dropped. The chunk
  // that was being filled, the one with an unused tail, comes first (when
  // there is one).
  std::vector<platform::LargeBlock> takeChunks();

 private:
  // Returns space for a block of `bytes` (a multiple of 4) followed by at
  // least kCopySlack spare bytes.
  unsigned char* allocateBlock(size_t bytes);
  // The two above: each piece between TABs (or the line's ends) gives the
  // cell `cut(begin, end)`, bounds inside [begin, end) of `bytes`.
  // `flags` are added to the row's head (kQuotedCells, or none).
  template <typename CutPiece>
  const unsigned char* appendCutByteRow(const unsigned char* bytes, uint32_t length,
                                        const uint32_t* tabs, uint32_t tabCount,
                                        const CutPiece& cut, uint32_t flags = 0);
  // Writes the pieces of `source` as a row of Unit text (row_block.h).
  template <typename Unit, typename Source>
  const unsigned char* appendPieces(const Source* source, const CellBounds* cells,
                                    size_t cellCount, uint32_t flags = 0);

  size_t chunkBytes_;
  // Gives back the end of the block allocated last, from `end` on.
  void shrinkLastBlock(unsigned char* end);

  std::vector<platform::LargeBlock> chunks_;
  SpareChunks* spares_;  // taken before new chunks; may be null
  unsigned char* free_ = nullptr;  // unused tail of the newest normal chunk
  size_t freeBytes_ = 0;
  bool containsZeroUnit_ = false;
  const unsigned char* tailDropped_ = nullptr;  // the chunk dropUnusedTail() split, if any
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_ARENA_H_
