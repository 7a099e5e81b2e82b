#include "engine/quoted_cell_walk.h"

#include <bit>
#include <utility>

#include "engine/ascii_search.h"

namespace tabulo {
namespace {

constexpr char kQuote = '"';
constexpr char kLineFeed = '\n';
constexpr char kTab = '\t';
constexpr char kEndOfText = 0x1A;  // Ctrl-Z

void classify(const char* data, size_t count, platform::ByteGroupBits* groups) {
  platform::classifyByteGroups(reinterpret_cast<const unsigned char*>(data), count, kQuote,
                               kEndOfText, groups);
}

void classify(const char16_t* data, size_t count, platform::ByteGroupBits* groups) {
  platform::classifyUnitGroups(data, count, kQuote, kEndOfText, groups);
}

}  // namespace

template <typename Unit>
size_t QuotedCellWalk<Unit>::nextEvent(const Unit* data, size_t size, size_t from) {
  while (from < size) {
    if (from < groupsBase_ || from >= groupsEnd_) {
      // A search finds the next quote or Ctrl-Z faster than classifying
      // the text before it when quotes are rare; the stretch classified
      // then starts there.
      from += findEitherAscii(data + from, size - from, kQuote, kEndOfText);
      if (from >= size) return size;
      groupsBase_ = from & ~size_t{63};
      const size_t stretch = 64 * kStretchGroups;
      groupsEnd_ = size - groupsBase_ < stretch ? size : groupsBase_ + stretch;
      classify(data + groupsBase_, groupsEnd_ - groupsBase_, groups_);
    }
    const size_t offset = from - groupsBase_;
    const platform::ByteGroupBits& group = groups_[offset / 64];
    const uint64_t bits = (group.first | group.second) & (~uint64_t{0} << (offset % 64));
    const size_t groupStart = groupsBase_ + (offset & ~size_t{63});
    // A bit at or past groupsEnd_ cannot be set: classify leaves them 0.
    if (bits != 0) return groupStart + static_cast<size_t>(std::countr_zero(bits));
    // Nothing in this group as far as it was classified.
    const size_t groupEnd = groupStart + 64;
    from = groupEnd < groupsEnd_ ? groupEnd : groupsEnd_;
  }
  return size;
}

template <typename Unit>
WalkStep QuotedCellWalk<Unit>::walk(const Unit* data, size_t size, size_t* stop) {
  for (;;) {
    const size_t hit = nextEvent(data, size, pos_);
    if (hit >= size) {
      pos_ = size;
      return WalkStep::kMore;
    }
    if (data[hit] == static_cast<Unit>(kEndOfText)) {
      if (!inQuote_) {
        pos_ = hit;
        *stop = hit;
        return WalkStep::kEndOfText;
      }
      pos_ = hit + 1;  // inside a cell it is text
      continue;
    }
    if (inQuote_) {
      if (hit + 1 >= size) {
        pos_ = hit;  // whether it is doubled shows when the text grows
        return WalkStep::kMore;
      }
      if (data[hit + 1] == static_cast<Unit>(kQuote)) {
        pos_ = hit + 2;  // a doubled quote: part of the cell
        continue;
      }
      inQuote_ = false;
      spans_.back().close = hit;
      pos_ = hit + 1;
      continue;
    }
    // Outside cells: nothing before is quoted, so an LF before the quote
    // ended a record and the quote is a cell's first character.
    if (hit == 0 || data[hit - 1] == static_cast<Unit>(kTab) ||
        data[hit - 1] == static_cast<Unit>(kLineFeed)) {
      inQuote_ = true;
      spans_.push_back({hit, QuotedSpan::kOpen});
    }
    pos_ = hit + 1;
  }
}

template <typename Unit>
size_t QuotedCellWalk<Unit>::lastRecordEnd(const Unit* data, size_t from, size_t size) const {
  // From the end backwards, the stretches between quoted cells; only the
  // last cell may be open, and all from its opening quote on is inside it.
  size_t hi = size;
  size_t cells = spans_.size();
  if (cells > 0 && spans_[cells - 1].close == QuotedSpan::kOpen) hi = spans_[--cells].open;
  while (hi > from) {
    size_t lo = from;
    if (cells > 0 && spans_[cells - 1].close + 1 > lo) lo = spans_[cells - 1].close + 1;
    for (size_t at = hi; at > lo; --at) {
      if (data[at - 1] == static_cast<Unit>(kLineFeed)) return at - 1;
    }
    if (cells == 0) break;
    hi = spans_[--cells].open;
  }
  return QuotedSpan::kOpen;
}

template <typename Unit>
void QuotedCellWalk<Unit>::takeSpansBefore(size_t cut, std::vector<QuotedSpan>* out) {
  size_t keep = spans_.size();
  while (keep > 0 && spans_[keep - 1].open >= cut) --keep;
  spans_.resize(keep);
  out->swap(spans_);
  spans_.clear();
  pos_ = 0;
  inQuote_ = false;
  groupsBase_ = 0;
  groupsEnd_ = 0;
}

template <typename Unit>
void listQuotedRecords(const Unit* data, size_t size, const std::vector<QuotedSpan>& spans,
                       std::vector<QuotedRecord>* out) {
  out->clear();
  size_t next = 0;  // where the next record may start: after the last one listed
  for (const QuotedSpan& span : spans) {
    // A cell that opens before the LF that ends the last record listed is
    // in that record: the LF is after the cell before it, and so is this
    // one's opening quote.
    if (out->empty() || span.open >= out->back().end) {
      size_t start = span.open;
      while (start > next && data[start - 1] != static_cast<Unit>(kLineFeed)) --start;
      out->push_back({start, 0});
    }
    QuotedRecord& record = out->back();
    if (span.close == QuotedSpan::kOpen) {
      record.end = size;
    } else if (span.close >= record.end) {
      // The record's end is the first LF after its last cell; a cell that
      // closes before the end found so far leaves it where it is, so each
      // element is searched at most once.
      const size_t after = span.close + 1;
      record.end = after + findAscii(data + after, size - after, kLineFeed);
    }
    next = record.end + 1;
  }
}

template class QuotedCellWalk<char>;
template class QuotedCellWalk<char16_t>;
template void listQuotedRecords(const char*, size_t, const std::vector<QuotedSpan>&,
                                std::vector<QuotedRecord>*);
template void listQuotedRecords(const char16_t*, size_t, const std::vector<QuotedSpan>&,
                                std::vector<QuotedRecord>*);

}  // namespace tabulo
