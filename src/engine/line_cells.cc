#include "engine/line_cells.h"

#include <bit>
#include <cstring>

#include "foundation/text_rules.h"
#include "platform/byte_positions.h"

namespace tabulo {
namespace {

// White space among the ASCII units (isTrimSpace below U+0080).
inline bool isAsciiBlank(uint32_t unit) { return unit == ' ' || (unit >= 0x09 && unit <= 0x0D); }

inline bool isBlankUnit(char16_t unit) {
  return unit < 0x80 ? isAsciiBlank(unit) : isTrimSpace(unit);
}

// trimmedBounds for a piece known to hold no zero unit: then only its ends
// matter.
inline CellBounds trimmedBoundsWithoutZero(const char16_t* units, uint32_t begin, uint32_t end) {
  while (begin < end && isBlankUnit(units[begin])) ++begin;
  while (end > begin && isBlankUnit(units[end - 1])) --end;
  return CellBounds{begin, end};
}


}  // namespace

CellBounds trimmedBounds(const char16_t* units, uint32_t begin, uint32_t end) {
  while (begin < end && units[begin] != 0 && isTrimSpace(units[begin])) ++begin;
  uint32_t terminated = begin;
  while (terminated < end && units[terminated] != 0) ++terminated;
  uint32_t keep = terminated;
  while (keep > begin && isTrimSpace(units[keep - 1])) --keep;
  if (keep < terminated) end = keep;
  return CellBounds{begin, end};
}

bool splitLineCells(const char16_t* units, uint32_t length, std::vector<CellBounds>* cells) {
  cells->clear();
  if (length == 0) return false;
  // First the raw pieces and whether a zero unit occurs anywhere.
  bool containsZero = false;
  uint32_t start = 0;
  uint32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Skip four units at a time while none of them is a TAB or zero, with the
    // carry-free zero test on 16-bit lanes.
    constexpr uint64_t kUnitOnes = 0x0001000100010001ull;
    constexpr uint64_t kUnitLow = 0x7FFF7FFF7FFF7FFFull;
    auto zeroLanes = [](uint64_t x) { return ~(((x & kUnitLow) + kUnitLow) | x | kUnitLow); };
    while (i + 4 <= length) {
      uint64_t word;
      std::memcpy(&word, units + i, sizeof word);
      if ((zeroLanes(word) | zeroLanes(word ^ (kUnitOnes * u'\t'))) != 0) {
        // Look at these four one by one.
        for (const uint32_t stop = i + 4; i < stop; ++i) {
          if (units[i] == u'\t') {
            cells->push_back(CellBounds{start, i});
            start = i + 1;
          } else if (units[i] == 0) {
            containsZero = true;
          }
        }
      } else {
        i += 4;
      }
    }
  }
  for (; i < length; ++i) {
    const char16_t unit = units[i];
    if (unit == u'\t') {
      cells->push_back(CellBounds{start, i});
      start = i + 1;
    } else if (unit == 0) {
      containsZero = true;
    }
  }
  cells->push_back(CellBounds{start, length});
  for (CellBounds& cell : *cells) {
    cell = containsZero ? trimmedBounds(units, cell.begin, cell.end)
                        : trimmedBoundsWithoutZero(units, cell.begin, cell.end);
  }
  return containsZero;
}

void cellsFromTabs(const unsigned char* bytes, uint32_t length, const uint32_t* tabs,
                   uint32_t tabCount, std::vector<CellBounds>* cells) {
  cells->clear();
  if (length == 0) return;
  cells->reserve(tabCount + 1);
  uint32_t start = 0;
  for (uint32_t k = 0; k < tabCount; ++k) {
    cells->push_back(trimmedByteBounds(bytes, start, tabs[k]));
    start = tabs[k] + 1;
  }
  cells->push_back(trimmedByteBounds(bytes, start, length));
}

namespace {

// The split of a line of bytes, each the code unit of its value; refuses a
// line with a zero byte, and with kAsciiOnly one with a byte above 0x7F.
// One pass lists the TABs and says whether such bytes occur.
template <bool kAsciiOnly>
bool splitByteLine(const unsigned char* bytes, uint32_t length, std::vector<CellBounds>* cells,
                   std::vector<uint32_t>* tabs) {
  cells->clear();
  if (length == 0) return true;
  if (tabs->size() < length + platform::kBytePositionsSpareRoom) {
    tabs->resize(length + platform::kBytePositionsSpareRoom);
  }
  const platform::BytePositions found =
      platform::listBytePositions(bytes, length, '\t', tabs->data());
  if (found.anyZero || (kAsciiOnly && found.anyAbove7F)) return false;
  cellsFromTabs(bytes, length, tabs->data(), found.count, cells);
  return true;
}

}  // namespace

bool splitAsciiLineCells(const char* bytes, uint32_t length, std::vector<CellBounds>* cells,
                         std::vector<uint32_t>* tabs) {
  return splitByteLine<true>(reinterpret_cast<const unsigned char*>(bytes), length, cells, tabs);
}

bool splitLatin1LineCells(const unsigned char* bytes, uint32_t length,
                          std::vector<CellBounds>* cells, std::vector<uint32_t>* tabs) {
  return splitByteLine<false>(bytes, length, cells, tabs);
}

}  // namespace tabulo
