#include "engine/row_arena.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/line_cells.h"
#include "engine/quoted_cells.h"
#include "engine/row_block.h"

namespace tabulo {
namespace {

size_t roundUpTo4(size_t bytes) { return (bytes + 3) & ~size_t{3}; }

template <typename T>
void store(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

size_t RowArena::clampChunkBytes(size_t chunkBytes) {
  return chunkBytes < kMinChunkBytes   ? kMinChunkBytes
         : chunkBytes > kMaxChunkBytes ? kMaxChunkBytes
                                       : chunkBytes;
}

RowArena::RowArena(size_t chunkBytes, SpareChunks* spares)
    : chunkBytes_(clampChunkBytes(chunkBytes)), spares_(spares) {}

size_t RowArena::bytesHeld() const {
  size_t bytes = 0;
  for (const platform::LargeBlock& chunk : chunks_) bytes += chunk.size();
  return bytes;
}

std::vector<platform::LargeBlock> RowArena::takeChunks() {
  std::vector<platform::LargeBlock> chunks = std::move(chunks_);
  for (platform::LargeBlock& chunk : chunks) {
    if (chunk.data() == tailDropped_) chunk.allowHugePagesAgain();
  }
  tailDropped_ = nullptr;
  for (size_t i = 0; free_ != nullptr && i < chunks.size(); ++i) {
    unsigned char* const begin = chunks[i].data();
    if (free_ >= begin && free_ <= begin + chunks[i].size()) {
      std::swap(chunks[0], chunks[i]);
      break;
    }
  }
  chunks_.clear();
  free_ = nullptr;
  freeBytes_ = 0;
  return chunks;
}

void RowArena::dropUnusedTail() {
  for (platform::LargeBlock& chunk : chunks_) {
    unsigned char* const begin = chunk.data();
    if (free_ >= begin && free_ < begin + chunk.size()) {
      // The copy slack after the last block is read and written with it.
      chunk.dropPagesFrom(static_cast<size_t>(free_ - begin) + kCopySlack);
      tailDropped_ = begin;
      return;
    }
  }
}

unsigned char* RowArena::allocateBlock(size_t bytes) {
  if (bytes > chunkBytes_ / 4) {
    // A long row gets a chunk of its own; the current chunk stays open.
    chunks_.push_back(platform::LargeBlock::allocate(bytes + kCopySlack));
    return chunks_.back().data();
  }
  if (bytes + kCopySlack > freeBytes_) {
    platform::LargeBlock spare;
    if (spares_ != nullptr) spare = spares_->take(chunkBytes_, largestSpareFor(chunkBytes_));
    chunks_.push_back(spare.data() != nullptr ? std::move(spare)
                                              : platform::LargeBlock::allocate(chunkBytes_));
    free_ = chunks_.back().data();
    freeBytes_ = chunks_.back().size();
  }
  unsigned char* block = free_;
  free_ += bytes;
  freeBytes_ -= bytes;
  return block;
}

template <typename Unit, typename Source>
const unsigned char* RowArena::appendPieces(const Source* source, const CellBounds* cells,
                                            size_t cellCount, uint32_t flags) {
  // The head keeps four bits for flags; a row of more cells (a line of more
  // than 268 million TABs) cannot be stored, just as memory for it could not.
  if (cellCount > kFieldCountMask) throw std::bad_alloc();
  size_t units = 0;
  for (size_t i = 0; i < cellCount; ++i) units += cells[i].end - cells[i].begin;
  const bool byteEnds = sizeof(Unit) == 1 && units <= kMaxByteEnd;
  const bool wide = units > kMaxNarrowEnd;
  const size_t endBytes = byteEnds ? 1 : wide ? 4 : 2;
  unsigned char* block =
      allocateBlock(roundUpTo4(4 + endBytes * cellCount + sizeof(Unit) * units));
  store<uint32_t>(block, static_cast<uint32_t>(cellCount) | (wide ? kWideEnds : 0) |
                             (byteEnds ? kByteEnds : 0) | (sizeof(Unit) == 1 ? kByteText : 0) |
                             flags);
  unsigned char* ends = block + 4;
  auto* text = reinterpret_cast<Unit*>(ends + endBytes * cellCount);
  uint32_t end = 0;
  for (size_t i = 0; i < cellCount; ++i) {
    const Source* from = source + cells[i].begin;
    const uint32_t length = cells[i].end - cells[i].begin;
    if constexpr (sizeof(Unit) == sizeof(Source)) {
      if constexpr (sizeof(Unit) == 1) {
        // Whole groups of 16 bytes, up to 15 past the cell: the block's slack
        // and the caller's read slack cover that, and the next cell
        // overwrites it. Cheaper than a call per short cell.
        for (uint32_t k = 0; k < length; k += 16) std::memcpy(text + end + k, from + k, 16);
      } else {
        std::memcpy(text + end, from, length * sizeof(Unit));
      }
    } else {
      // Units known to be below U+0100 kept as their low byte.
      Unit* to = text + end;
      for (uint32_t k = 0; k < length; ++k) to[k] = static_cast<Unit>(from[k]);
    }
    end += length;
    if (byteEnds) {
      ends[i] = static_cast<unsigned char>(end);
    } else if (wide) {
      store<uint32_t>(ends + 4 * i, end);
    } else {
      store<uint16_t>(ends + 2 * i, static_cast<uint16_t>(end));
    }
  }
  return block;
}

void RowArena::shrinkLastBlock(unsigned char* end) {
  freeBytes_ += static_cast<size_t>(free_ - end);
  free_ = end;
}

template <typename CutPiece>
const unsigned char* RowArena::appendCutByteRow(const unsigned char* bytes, uint32_t length,
                                                const uint32_t* tabs, uint32_t tabCount,
                                                const CutPiece& cut, uint32_t flags) {
  // The text is at most the line less its TABs. A row whose text may pass
  // what 8-bit ends describe, or that takes a chunk of its own, goes the
  // general way.
  const size_t cellCount = length == 0 ? 0 : size_t{tabCount} + 1;
  const size_t most = 4 + cellCount + (length - tabCount);
  if (length - tabCount > kMaxByteEnd || most > chunkBytes_ / 4) {
    std::vector<CellBounds> cells(cellCount);
    for (size_t i = 0; i < cellCount; ++i) {
      cells[i] = cut(i == 0 ? 0 : tabs[i - 1] + 1, i < tabCount ? tabs[i] : length);
    }
    return appendPieces<unsigned char>(bytes, cells.data(), cells.size(), flags);
  }
  unsigned char* block = allocateBlock(roundUpTo4(most));
  store<uint32_t>(block, static_cast<uint32_t>(cellCount) | kByteEnds | kByteText | flags);
  unsigned char* ends = block + 4;
  unsigned char* text = ends + cellCount;
  uint32_t end = 0;
  uint32_t start = 0;
  for (size_t i = 0; i < cellCount; ++i) {
    const uint32_t stop = i < tabCount ? tabs[i] : length;
    const CellBounds trimmed = cut(start, stop);
    // 32 bytes whatever the cell's length, which takes most cells whole
    // without a branch on their length, then groups of 16 bytes: up to 31
    // bytes are read and written past the cell (kReadSlack, kCopySlack), and
    // the next cell overwrites what was written.
    const uint32_t cell = trimmed.end - trimmed.begin;
    std::memcpy(text + end, bytes + trimmed.begin, 32);
    for (uint32_t k = 32; k < cell; k += 16) {
      std::memcpy(text + end + k, bytes + trimmed.begin + k, 16);
    }
    end += cell;
    ends[i] = static_cast<unsigned char>(end);
    start = stop + 1;
  }
  shrinkLastBlock(block + roundUpTo4(4 + cellCount + end));
  return block;
}

const unsigned char* RowArena::appendTabbedByteRow(const unsigned char* bytes, uint32_t length,
                                                   const uint32_t* tabs, uint32_t tabCount) {
  const auto trim = [bytes](uint32_t begin, uint32_t end) {
    return trimmedByteBounds(bytes, begin, end);
  };
  return appendCutByteRow(bytes, length, tabs, tabCount, trim);
}

const unsigned char* RowArena::appendQuotedByteRow(unsigned char* bytes, uint32_t length,
                                                   const uint32_t* tabs, uint32_t tabCount) {
  return appendCutByteRow(bytes, length, tabs, tabCount, QuotedPieceCut(bytes));
}

const unsigned char* RowArena::appendQuotedPiecesRow(const unsigned char* bytes, uint32_t length,
                                                     const uint32_t* tabs, uint32_t tabCount) {
  if (length - tabCount > kMaxByteEnd) return nullptr;
  return appendCutByteRow(bytes, length, tabs, tabCount, KeptQuotedPieceCut(bytes), kQuotedCells);
}

const unsigned char* RowArena::appendRow(const char16_t* units, const CellBounds* cells,
                                         size_t cellCount, bool containsZeroUnit) {
  containsZeroUnit_ = containsZeroUnit_ || containsZeroUnit;
  // Any unit above U+00FF keeps the row in units; the test ORs together
  // every unit of every cell, which the converter has just written (cached).
  char16_t anyBits = 0;
  for (size_t i = 0; i < cellCount; ++i) {
    for (uint32_t k = cells[i].begin; k < cells[i].end; ++k) anyBits |= units[k];
  }
  if (anyBits <= 0xFF) return appendPieces<unsigned char>(units, cells, cellCount);
  return appendPieces<char16_t>(units, cells, cellCount);
}

const unsigned char* RowArena::appendAsciiRow(const char* bytes, const CellBounds* cells,
                                              size_t cellCount) {
  return appendPieces<unsigned char>(reinterpret_cast<const unsigned char*>(bytes), cells,
                                     cellCount);
}

const unsigned char* RowArena::appendByteRow(const unsigned char* bytes, const CellBounds* cells,
                                             size_t cellCount) {
  return appendPieces<unsigned char>(bytes, cells, cellCount);
}

}  // namespace tabulo
