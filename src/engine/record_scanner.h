// Where the records of a marked table file end.
//
// A file with a byte-order mark is read as a spreadsheet writes it: a cell
// whose first character is a double quote runs to the next quote that is not
// doubled, and line ends, TABs and Ctrl-Z inside it belong to the cell. A
// record therefore ends at the first LF outside such a cell, and the text
// ends at the first Ctrl-Z outside one. A quote anywhere else in a cell is
// an ordinary character. A quote that is never closed runs to the end of the
// text.
//
// The scanner walks a growing buffer and may be resumed after the buffer
// grows, so a record of any length is scanned once per batch. It classifies
// the buffer a stretch at a time into bits of quotes and line ends
// (platform/byte_positions.h) and walks from one such bit to the next, so a
// record costs a few steps per quote, not a search; the next Ctrl-Z is
// found once and kept.
//
// Thread safety: none; one scanner belongs to the thread that reads.
#ifndef TABULO_ENGINE_RECORD_SCANNER_H_
#define TABULO_ENGINE_RECORD_SCANNER_H_

#include <cstddef>

#include "platform/byte_positions.h"

namespace tabulo {

enum class RecordStep {
  kRecord,     // *end is the LF that ends the record begun at start()
  kEndOfText,  // *end is a Ctrl-Z outside quotes: the text ends there
  kMore,       // the buffer ends inside the record: grow it and call again
};

template <typename Unit>
class RecordScanner {
 public:
  // Starts at the beginning of a record at `start`.
  explicit RecordScanner(size_t start = 0) { restart(start); }

  void restart(size_t start);
  // Scans data[start(), size) on from where the last call stopped. The
  // elements before `size` must not change between calls.
  RecordStep next(const Unit* data, size_t size, size_t* end);

  // Where the record being scanned begins.
  size_t start() const { return start_; }
  // Whether that record has a quoted cell so far.
  bool quoted() const { return quoted_; }

 private:
  // Groups of 64 elements classified at once.
  static constexpr size_t kStretchGroups = 64;

  // The index of the first quote in data[from, limit) or, unless
  // `quotesOnly`, the first quote or LF; `limit` when there is none.
  // REQUIRES: limit <= size, the buffer's size in this call.
  size_t nextEvent(const Unit* data, size_t size, size_t from, size_t limit, bool quotesOnly);

  size_t start_ = 0;
  size_t pos_ = 0;          // the next element to look at
  // The next Ctrl-Z at or after pos_ when stopFound_; else [pos_, stop_)
  // is known to hold none. Kept across records and restarts.
  size_t stop_ = 0;
  bool stopFound_ = false;
  bool inQuote_ = false;
  bool quoted_ = false;
  // The classes of data[groupsBase_, groupsEnd_), groupsBase_ a multiple of
  // 64; bits past groupsEnd_ say nothing (the buffer may have grown since).
  platform::ByteGroupBits groups_[kStretchGroups];
  size_t groupsBase_ = 0;
  size_t groupsEnd_ = 0;
};

extern template class RecordScanner<char>;
extern template class RecordScanner<char16_t>;

}  // namespace tabulo

#endif  // TABULO_ENGINE_RECORD_SCANNER_H_
