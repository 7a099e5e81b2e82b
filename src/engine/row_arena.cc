#include "engine/row_arena.h"

#include <cstring>

#include "engine/row_block.h"

namespace tabulo {
namespace {

// Large enough that the unused tail of a chunk is negligible, small enough
// that the last chunk's slack is too.
constexpr size_t kChunkBytes = size_t{4} << 20;

size_t roundUpTo4(size_t bytes) { return (bytes + 3) & ~size_t{3}; }

template <typename T>
void store(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// Widens 16 ASCII bytes to 16 units. The byte source may alias anything, so
// a plain loop stays scalar; GCC and Clang (the compilers of both platforms)
// make this one vector conversion.
#if defined(__GNUC__)
typedef unsigned char ByteGroup __attribute__((vector_size(16)));
typedef uint16_t UnitGroup __attribute__((vector_size(32)));

inline void widenGroup(const unsigned char* in, char16_t* out) {
  ByteGroup bytes;
  std::memcpy(&bytes, in, sizeof bytes);
  const UnitGroup units = __builtin_convertvector(bytes, UnitGroup);
  std::memcpy(out, &units, sizeof units);
}
#else
inline void widenGroup(const unsigned char* in, char16_t* out) {
  unsigned char bytes[16];
  std::memcpy(bytes, in, sizeof bytes);
  for (int k = 0; k < 16; ++k) out[k] = bytes[k];
}
#endif

}  // namespace

unsigned char* RowArena::allocateBlock(size_t bytes) {
  if (bytes > kChunkBytes / 4) {
    // A long row gets a chunk of its own; the current chunk stays open.
    chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(bytes + kCopySlack));
    return chunks_.back().get();
  }
  if (bytes + kCopySlack > freeBytes_) {
    chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kChunkBytes));
    free_ = chunks_.back().get();
    freeBytes_ = kChunkBytes;
  }
  unsigned char* block = free_;
  free_ += bytes;
  freeBytes_ -= bytes;
  return block;
}

template <typename Unit>
const unsigned char* RowArena::appendPieces(const Unit* source, const CellBounds* cells,
                                            size_t cellCount) {
  size_t units = 0;
  for (size_t i = 0; i < cellCount; ++i) units += cells[i].end - cells[i].begin;
  const bool wide = units > kMaxNarrowEnd;
  const size_t endBytes = wide ? 4 : 2;
  unsigned char* block = allocateBlock(roundUpTo4(4 + endBytes * cellCount + 2 * units));
  store<uint32_t>(block, static_cast<uint32_t>(cellCount) | (wide ? kWideEnds : 0));
  unsigned char* ends = block + 4;
  auto* text = reinterpret_cast<char16_t*>(ends + endBytes * cellCount);
  uint32_t end = 0;
  for (size_t i = 0; i < cellCount; ++i) {
    const Unit* from = source + cells[i].begin;
    const uint32_t length = cells[i].end - cells[i].begin;
    if constexpr (sizeof(Unit) == sizeof(char16_t)) {
      std::memcpy(text + end, from, length * sizeof(char16_t));
    } else {
      // Whole groups, up to 15 units past the cell: the block's slack and the
      // caller's read slack cover that, and the next cell overwrites it.
      const auto* in = reinterpret_cast<const unsigned char*>(from);
      for (uint32_t k = 0; k < length; k += 16) widenGroup(in + k, text + end + k);
    }
    end += length;
    if (wide) {
      store<uint32_t>(ends + 4 * i, end);
    } else {
      store<uint16_t>(ends + 2 * i, static_cast<uint16_t>(end));
    }
  }
  return block;
}

const unsigned char* RowArena::appendRow(const char16_t* units, const CellBounds* cells,
                                         size_t cellCount, bool containsZeroUnit) {
  containsZeroUnit_ = containsZeroUnit_ || containsZeroUnit;
  return appendPieces(units, cells, cellCount);
}

const unsigned char* RowArena::appendAsciiRow(const char* bytes, const CellBounds* cells,
                                              size_t cellCount) {
  return appendPieces(bytes, cells, cellCount);
}

}  // namespace tabulo
