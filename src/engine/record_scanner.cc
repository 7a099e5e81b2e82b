#include "engine/record_scanner.h"

#include <bit>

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

namespace {

void classify(const char* data, size_t count, platform::ByteGroupBits* groups) {
  platform::classifyByteGroups(reinterpret_cast<const unsigned char*>(data), count, kQuote,
                               kLineFeed, groups);
}

void classify(const char16_t* data, size_t count, platform::ByteGroupBits* groups) {
  platform::classifyUnitGroups(data, count, kQuote, kLineFeed, groups);
}

}  // namespace

template <typename Unit>
size_t RecordScanner<Unit>::nextEvent(const Unit* data, size_t size, size_t from, size_t limit,
                                      bool quotesOnly) {
  while (from < limit) {
    if (from < groupsBase_ || from >= groupsEnd_) {
      groupsBase_ = from & ~size_t{63};
      const size_t stretch = 64 * kStretchGroups;
      groupsEnd_ = size - groupsBase_ < stretch ? size : groupsBase_ + stretch;
      classify(data + groupsBase_, groupsEnd_ - groupsBase_, groups_);
    }
    const size_t offset = from - groupsBase_;
    const platform::ByteGroupBits& group = groups_[offset / 64];
    uint64_t bits = group.first | (quotesOnly ? 0 : group.second);
    bits &= ~uint64_t{0} << (offset % 64);
    const size_t groupStart = groupsBase_ + (offset & ~size_t{63});
    if (bits != 0) {
      const size_t hit = groupStart + static_cast<size_t>(std::countr_zero(bits));
      // A bit at or past groupsEnd_ cannot be set: classify leaves them 0.
      return hit < limit ? hit : limit;
    }
    // Nothing in this group as far as it was classified.
    const size_t groupEnd = groupStart + 64;
    from = groupEnd < groupsEnd_ ? groupEnd : groupsEnd_;
  }
  return limit;
}

template <typename Unit>
RecordStep RecordScanner<Unit>::next(const Unit* data, size_t size, size_t* end) {
  for (;;) {
    if (inQuote_) {
      const size_t quote = nextEvent(data, size, pos_, size, /*quotesOnly=*/true);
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
    if (stopFound_ ? stop_ < pos_ : stop_ < size) {
      const size_t from = !stopFound_ && stop_ > pos_ ? stop_ : pos_;
      stop_ = from + findAscii(data + from, size - from, kEndOfText);
      stopFound_ = stop_ < size;
    }
    const size_t limit = stopFound_ ? stop_ : size;
    const size_t hit = nextEvent(data, size, pos_, limit, /*quotesOnly=*/false);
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
