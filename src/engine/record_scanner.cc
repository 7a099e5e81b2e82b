#include "engine/record_scanner.h"

#include "engine/ascii_search.h"

namespace tabulo {
namespace {

constexpr char kQuote = '"';
constexpr char kLineFeed = '\n';
constexpr char kTab = '\t';
constexpr char kEndOfText = 0x1A;  // Ctrl-Z

}  // namespace

template <typename Unit>
void RecordScanner<Unit>::restart(size_t start) {
  start_ = start;
  pos_ = start;
  inQuote_ = false;
  quoted_ = false;
}

template <typename Unit>
RecordStep RecordScanner<Unit>::next(const Unit* data, size_t size, size_t* end) {
  for (;;) {
    if (inQuote_) {
      const size_t quote = pos_ + findAscii(data + pos_, size - pos_, kQuote);
      if (quote + 1 >= size) {
        // No quote yet, or one whose follower, still unread, says whether it
        // is doubled.
        pos_ = quote < size ? quote : size;
        return RecordStep::kMore;
      }
      if (data[quote + 1] == static_cast<Unit>(kQuote)) {
        pos_ = quote + 2;  // a doubled quote: part of the cell
      } else {
        pos_ = quote + 1;
        inQuote_ = false;
      }
      continue;
    }
    // Outside quotes: the record ends at the next LF unless a quote that
    // opens a cell comes first, and the text at a Ctrl-Z before either. The
    // next Ctrl-Z is looked for once and kept, as it is rare.
    if (!stopFound_ || stop_ < pos_) {
      const size_t from = !stopFound_ && stop_ > pos_ ? stop_ : pos_;
      stop_ = from + findAscii(data + from, size - from, kEndOfText);
      stopFound_ = stop_ < size;
    }
    const size_t limit = stopFound_ ? stop_ : size;
    const size_t hit = pos_ + findEitherAscii(data + pos_, limit - pos_, kLineFeed, kQuote);
    if (hit == limit) {
      if (stopFound_) {
        *end = stop_;
        return RecordStep::kEndOfText;
      }
      pos_ = size;
      return RecordStep::kMore;
    }
    if (data[hit] == static_cast<Unit>(kLineFeed)) {
      *end = hit;
      return RecordStep::kRecord;
    }
    if (hit == start_ || data[hit - 1] == static_cast<Unit>(kTab)) {
      inQuote_ = true;
      quoted_ = true;
    }
    pos_ = hit + 1;
  }
}

template class RecordScanner<char>;
template class RecordScanner<char16_t>;

}  // namespace tabulo
