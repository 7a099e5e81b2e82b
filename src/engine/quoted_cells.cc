#include "engine/quoted_cells.h"

namespace tabulo {

template <typename Unit>
size_t unquoteRecord(const Unit* record, size_t length, size_t padding, std::vector<Unit>* line) {
  constexpr Unit kQuote = '"';
  constexpr Unit kTab = '\t';
  constexpr Unit kLineFeed = '\n';
  constexpr Unit kCarriageReturn = '\r';
  constexpr Unit kBlank = ' ';
  // Unquoting only ever shortens: the line fits in the record's length.
  if (line->size() < length + padding + 1) line->resize(length + padding + 1);
  Unit* out = line->data();
  size_t o = 0;
  size_t i = 0;
  for (;;) {  // one cell per pass
    if (i < length && record[i] == kQuote) {
      for (++i; i < length; ++i) {
        const Unit unit = record[i];
        if (unit == kQuote) {
          if (i + 1 < length && record[i + 1] == kQuote) {
            out[o++] = kQuote;
            ++i;
            continue;
          }
          ++i;
          break;  // the closing quote
        }
        if (unit == kCarriageReturn || unit == kLineFeed || unit == kTab) {
          out[o++] = kBlank;
          if (unit == kCarriageReturn && i + 1 < length && record[i + 1] == kLineFeed) ++i;
          continue;
        }
        out[o++] = unit;
      }
    }
    // The rest of the cell as it stands.
    while (i < length && record[i] != kTab) out[o++] = record[i++];
    if (i >= length) break;
    out[o++] = kTab;
    ++i;
  }
  if (o == 0 && length > 0) out[o++] = kBlank;
  return o;
}

template size_t unquoteRecord<char>(const char*, size_t, size_t, std::vector<char>*);
template size_t unquoteRecord<char16_t>(const char16_t*, size_t, size_t, std::vector<char16_t>*);

}  // namespace tabulo
