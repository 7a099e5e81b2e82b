// Where the quoted cells of a table file's text lie.
//
// A file with a byte-order mark (and one without whose first line has every
// cell quoted) is read as a spreadsheet writes it: a cell whose first
// character is a double quote runs to the next quote that is not doubled,
// and line ends, TABs and Ctrl-Z inside it belong to the cell. A record
// therefore ends at the first LF outside such a cell, and the text ends at
// the first Ctrl-Z outside one. A quote anywhere else in a cell is an
// ordinary character. A quote that is never closed runs to the end of the
// text.
//
// The walk visits only the quotes and Ctrl-Z of a text that begins at the
// start of a record: outside a quoted cell, a quote opens one when it is
// the text's first element or follows a TAB or an LF (an LF there ends a
// record, as nothing before it is quoted). It searches for the next quote
// or Ctrl-Z, classifies the text from there a stretch at a time into bits
// of quotes and Ctrl-Z (platform/byte_positions.h) and steps from bit to
// bit, so its cost is a search over text without quotes and a few steps per
// quote, whatever the length of the records. The records themselves are cut
// later, by whoever reads them, from the cells' spans.
//
// The walk may be resumed after the text grows, so text of any length is
// walked once.
//
// Thread safety: none; a walk belongs to one thread.
#ifndef TABULO_ENGINE_QUOTED_CELL_WALK_H_
#define TABULO_ENGINE_QUOTED_CELL_WALK_H_

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "platform/byte_positions.h"

namespace tabulo {

// One quoted cell: the indexes of its opening quote and of its closing one;
// kOpen while no closing quote has been found.
struct QuotedSpan {
  static constexpr size_t kOpen = ~size_t{0};
  size_t open;
  size_t close;
};

// One record with a quoted cell: the elements [start, end); `end` is the
// LF that ends it, or the text's size for its unterminated tail.
struct QuotedRecord {
  size_t start;
  size_t end;
};

// The quoted cells of a stretch of text: cells[0, count), whose positions
// less `origin` index the stretch.
struct QuotedCellList {
  const QuotedSpan* cells = nullptr;
  size_t count = 0;
  size_t origin = 0;
};

// Thrown where text that a reader cut after an LF it took for a record's
// end, without walking the quotes before it (line_batches.h), turns out to
// end inside a quoted cell: the cut was wrong, and so is every record after
// it. The file is then read again with every quote walked.
class QuoteCutMissed : public std::runtime_error {
 public:
  QuoteCutMissed() : std::runtime_error("a batch was cut inside a quoted cell") {}
};

enum class WalkStep {
  kEndOfText,  // a Ctrl-Z outside quoted cells ends the text
  kMore,       // everything up to the text's size is walked that can be
};

template <typename Unit>
class QuotedCellWalk {
 public:
  // Walks data[0, size) on from where the last call stopped; the elements
  // before `size` must not change between calls. Returns kEndOfText with
  // *stop at the Ctrl-Z that ends the text. A quote inside a cell that is
  // the last element so far is left for the next call, which sees whether
  // it is doubled.
  WalkStep walk(const Unit* data, size_t size, size_t* stop);

  // The index of the last LF in data[from, size) outside every quoted cell
  // walked so far, or QuotedSpan::kOpen when there is none. REQUIRES: `size`
  // as in the last walk.
  size_t lastRecordEnd(const Unit* data, size_t from, size_t size) const;

  // The quoted cells found so far, in order; every one but the last is
  // closed.
  const std::vector<QuotedSpan>& spans() const { return spans_; }
  // Gives the spans that open before `cut` to *out, which had better be
  // empty; the walk is done with its text.
  void takeSpansBefore(size_t cut, std::vector<QuotedSpan>* out);

 private:
  // Groups of 64 elements classified at once.
  static constexpr size_t kStretchGroups = 64;

  // Moves pos_ to the next quote or Ctrl-Z and classifies the stretch from
  // there; false, with pos_ at `size`, when there is none.
  bool classifyFrom(const Unit* data, size_t size);

  size_t pos_ = 0;  // the next element to look at
  bool inQuote_ = false;
  std::vector<QuotedSpan> spans_;
  // The classes of data[groupsBase_, groupsEnd_), groupsBase_ a multiple of
  // 64; bits past groupsEnd_ say nothing (the text may have grown since).
  platform::ByteGroupBits groups_[kStretchGroups];
  size_t groupsBase_ = 0;
  size_t groupsEnd_ = 0;
};

// Lists the records of data[0, size) that hold the quoted cells `spans`
// (found by a walk of the same text, every one closed but perhaps the
// last) into *out, in order. Each LF outside the spans ends a record.
template <typename Unit>
void listQuotedRecords(const Unit* data, size_t size, const std::vector<QuotedSpan>& spans,
                       std::vector<QuotedRecord>* out);

// The quoted cells of text that a reader cut without walking its quotes
// (RecordCuts::kByParity, line_batches.h), walked from its start, which
// starts a record, into *spans (which had better be empty). Throws
// QuoteCutMissed when the text holds a Ctrl-Z outside quoted cells (such
// text is walked by its reader) or, unless `endsText`, ends inside a cell.
template <typename Unit>
void walkTextCutByParity(const Unit* data, size_t size, bool endsText,
                         std::vector<QuotedSpan>* spans);

extern template class QuotedCellWalk<char>;
extern template class QuotedCellWalk<char16_t>;

}  // namespace tabulo

#endif  // TABULO_ENGINE_QUOTED_CELL_WALK_H_
