#include "engine/quoted_cells.h"

#include <bit>
#include <cstring>

#include "engine/ascii_search.h"

namespace tabulo {
namespace {

constexpr char kQuote = '"';

// Copies `count` units of a quoted cell's text to out + *o, each line break
// (CR LF, LF or CR) and each TAB as one blank.
template <typename Unit>
void copyQuotedText(const Unit* text, size_t count, Unit* out, size_t* o) {
  size_t at = *o;
  for (size_t k = 0; k < count; ++k) {
    const Unit unit = text[k];
    // One compare passes nearly every unit: TAB, LF and CR lie below 14.
    if (unit < 14 && (unit == '\t' || unit == '\n' || unit == '\r')) {
      out[at++] = ' ';
      if (unit == '\r' && k + 1 < count && text[k + 1] == '\n') ++k;
    } else {
      out[at++] = unit;
    }
  }
  *o = at;
}

}  // namespace

template <typename Unit>
size_t unquoteRecord(const Unit* record, size_t length, size_t padding, std::vector<Unit>* line) {
  // Unquoting only ever shortens: the line fits in the record's length.
  if (line->size() < length + padding + 1) line->resize(length + padding + 1);
  Unit* out = line->data();
  size_t o = 0;
  size_t i = 0;
  while (i < length) {
    // Everything up to the next quote stands as it is, TABs between cells
    // included.
    const size_t quote = i + findAscii(record + i, length - i, kQuote);
    std::memcpy(out + o, record + i, (quote - i) * sizeof(Unit));
    o += quote - i;
    if (quote >= length) break;
    i = quote + 1;
    if (quote > 0 && record[quote - 1] != '\t') {
      out[o++] = kQuote;  // not a cell's first character: ordinary
      continue;
    }
    // A quoted cell: its text runs to the next quote that is not doubled,
    // or to the end of a record whose quote is never closed.
    for (;;) {
      const size_t next = i + findAscii(record + i, length - i, kQuote);
      copyQuotedText(record + i, next - i, out, &o);
      if (next >= length) {
        i = length;
        break;
      }
      if (next + 1 < length && record[next + 1] == kQuote) {
        out[o++] = kQuote;
        i = next + 2;
        continue;
      }
      i = next + 1;  // after the closing quote, the rest of the cell as it stands
      break;
    }
  }
  if (o == 0 && length > 0) out[o++] = ' ';
  return o;
}

namespace {

// The index of the first byte of bytes[from, end) that is a quote or below
// 14 (TAB, LF and CR are), or `end`. Eight bytes a step where the machine
// is little endian: a byte flagged by the word tests may be a false one
// only above a true one, so the lowest flag is exact. Reads up to seven
// bytes past `end`.
uint32_t nextQuoteOrControl(const unsigned char* bytes, uint32_t from, uint32_t end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighs = 0x8080808080808080;
    for (; from < end; from += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + from, sizeof word);
      const uint64_t quotes = word ^ (kOnes * static_cast<unsigned char>(kQuote));
      const uint64_t flags = ((quotes - kOnes) & ~quotes) | ((word - kOnes * 14) & ~word);
      if ((flags & kHighs) != 0) {
        const uint32_t at = from + static_cast<uint32_t>(std::countr_zero(flags & kHighs) / 8);
        return at < end ? at : end;
      }
    }
    return end;
  } else {
    while (from < end && bytes[from] != kQuote && bytes[from] >= 14) ++from;
    return from;
  }
}

// Unquotes the text of a quoted cell that lies at bytes[from, end), after
// its opening quote, writing it from `to` <= `from` on; returns where the
// written text ends. The text runs to the next quote that is not doubled,
// and after that quote the rest stands as it is; without one it runs to
// `end` (the record's end: the quote is never closed).
uint32_t unquoteCellText(unsigned char* bytes, uint32_t to, uint32_t from, uint32_t end) {
  uint32_t w = to;
  uint32_t r = from;
  const auto moveTo = [&](uint32_t stop) {
    if (w != r) std::memmove(bytes + w, bytes + r, stop - r);
    w += stop - r;
    r = stop;
  };
  while (r < end) {
    moveTo(nextQuoteOrControl(bytes, r, end));
    if (r >= end) break;
    const unsigned char byte = bytes[r++];
    if (byte == kQuote) {
      if (r < end && bytes[r] == kQuote) {
        bytes[w++] = kQuote;
        ++r;
        continue;
      }
      moveTo(end);  // after the closing quote
      break;
    }
    if (byte == '\t' || byte == '\n' || byte == '\r') {
      bytes[w++] = ' ';
      if (byte == '\r' && r < end && bytes[r] == '\n') ++r;
    } else {
      bytes[w++] = byte;
    }
  }
  return w;
}

}  // namespace

CellBounds QuotedPieceCut::quotedCell(uint32_t begin, uint32_t end) const {
  if (readsBetweenItsQuotes(bytes_, begin, end)) {
    return trimmedByteBounds(bytes_, begin + 1, end - 1);
  }
  return trimmedByteBounds(bytes_, begin, unquoteCellText(bytes_, begin, begin + 1, end));
}

ByteCell unquotedCellText(ByteCell piece, unsigned char* room) {
  std::memcpy(room, piece.units, piece.size);
  const auto size = static_cast<uint32_t>(piece.size);
  const CellBounds cell = trimmedByteBounds(room, 0, unquoteCellText(room, 0, 1, size));
  return ByteCell{room + cell.begin, cell.end - cell.begin};
}

template size_t unquoteRecord<char>(const char*, size_t, size_t, std::vector<char>*);
template size_t unquoteRecord<char16_t>(const char16_t*, size_t, size_t, std::vector<char16_t>*);

}  // namespace tabulo
