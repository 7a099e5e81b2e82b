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
bool QuotedCellWalk<Unit>::classifyFrom(const Unit* data, size_t size) {
  // A search finds the next quote or Ctrl-Z faster than classifying the
  // text before it when quotes are rare; the stretch classified starts
  // there.
  pos_ += findEitherAscii(data + pos_, size - pos_, kQuote, kEndOfText);
  if (pos_ >= size) {
    pos_ = size;
    return false;
  }
  groupsBase_ = pos_ & ~size_t{63};
  const size_t stretch = 64 * kStretchGroups;
  groupsEnd_ = size - groupsBase_ < stretch ? size : groupsBase_ + stretch;
  classify(data + groupsBase_, groupsEnd_ - groupsBase_, groups_);
  return true;
}

template <typename Unit>
WalkStep QuotedCellWalk<Unit>::walk(const Unit* data, size_t size, size_t* stop) {
  while (pos_ < size) {
    if ((pos_ < groupsBase_ || pos_ >= groupsEnd_) && !classifyFrom(data, size)) break;
    // The quotes and Ctrl-Z of the stretch from pos_ on, bit by bit. A bit
    // at or past groupsEnd_ is never set: classify leaves them 0.
    size_t group = (pos_ - groupsBase_) / 64;
    uint64_t bits = (groups_[group].first | groups_[group].second) & (~uint64_t{0} << (pos_ % 64));
    for (;;) {
      if (bits == 0) {
        const size_t next = groupsBase_ + 64 * ++group;
        if (next >= groupsEnd_) {
          pos_ = groupsEnd_;
          break;
        }
        bits = groups_[group].first | groups_[group].second;
        continue;
      }
      const size_t hit = groupsBase_ + 64 * group + static_cast<size_t>(std::countr_zero(bits));
      bits &= bits - 1;
      if (data[hit] == static_cast<Unit>(kEndOfText)) {
        if (inQuote_) continue;  // inside a cell it is text
        pos_ = hit;
        *stop = hit;
        return WalkStep::kEndOfText;
      }
      if (inQuote_) {
        if (hit + 1 >= size) {
          pos_ = hit;  // whether it is doubled shows when the text grows
          return WalkStep::kMore;
        }
        if (data[hit + 1] == static_cast<Unit>(kQuote)) {
          // A doubled quote: part of the cell. Its second quote is the next
          // bit, in this group or as the first of the next.
          if (bits != 0) {
            bits &= bits - 1;
          } else {
            pos_ = hit + 2;
            break;
          }
          continue;
        }
        inQuote_ = false;
        spans_.back().close = hit;
        continue;
      }
      // Outside cells: nothing before is quoted, so an LF before the quote
      // ended a record and the quote is a cell's first character.
      if (hit == 0 || data[hit - 1] == static_cast<Unit>(kTab) ||
          data[hit - 1] == static_cast<Unit>(kLineFeed)) {
        inQuote_ = true;
        spans_.push_back({hit, QuotedSpan::kOpen});
      }
    }
  }
  return WalkStep::kMore;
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

template <typename Unit>
void walkTextCutByParity(const Unit* data, size_t size, bool endsText,
                         std::vector<QuotedSpan>* spans) {
  QuotedCellWalk<Unit> walk;
  size_t stop = 0;
  if (walk.walk(data, size, &stop) == WalkStep::kEndOfText) throw QuoteCutMissed();
  walk.takeSpansBefore(size, spans);
  // Text that is not the last ends with an LF, which must end a record.
  if (!endsText && !spans->empty() && spans->back().close == QuotedSpan::kOpen) {
    throw QuoteCutMissed();
  }
}

template class QuotedCellWalk<char>;
template class QuotedCellWalk<char16_t>;
template void listQuotedRecords(const char*, size_t, const std::vector<QuotedSpan>&,
                                std::vector<QuotedRecord>*);
template void listQuotedRecords(const char16_t*, size_t, const std::vector<QuotedSpan>&,
                                std::vector<QuotedRecord>*);
template void walkTextCutByParity(const char*, size_t, bool, std::vector<QuotedSpan>*);
template void walkTextCutByParity(const char16_t*, size_t, bool, std::vector<QuotedSpan>*);

}  // namespace tabulo
