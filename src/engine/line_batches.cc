#include "engine/line_batches.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "engine/ascii_search.h"
#include "engine/utf8_check.h"
#include "platform/byte_positions.h"
#include "platform/byte_search.h"

namespace tabulo {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = 0x1A;  // Ctrl-Z
constexpr char kQuote = '"';
constexpr unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char kUtf16LittleMark[] = {0xFF, 0xFE};
constexpr unsigned char kUtf16BigMark[] = {0xFE, 0xFF};
// How much a file's first line is read ahead at a time while it is looked at.
constexpr size_t kAheadBytes = size_t{64} << 10;

// The blanks that may follow a quoted cell's closing quote in a first line
// that counts as quoted: the white space of the trim rule but TAB and LF,
// which end the cell.
bool isBlankAfterQuote(char byte) {
  return byte == ' ' || byte == '\r' || byte == '\v' || byte == '\f';
}

platform::ValueParity quoteParity(const char* data, size_t count) {
  return platform::valueParity(reinterpret_cast<const unsigned char*>(data), count, kQuote,
                               kEndOfText);
}

platform::ValueParity quoteParity(const char16_t* data, size_t count) {
  return platform::valueParity(data, count, kQuote, kEndOfText);
}

}  // namespace

void unitsToMachineOrder(char16_t* units, size_t count, bool bigEndian) {
  if (bigEndian == (std::endian::native == std::endian::big)) return;
  for (size_t i = 0; i < count; ++i) {
    units[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
  }
}

template <typename Unit>
void LineBatch::listRecords(const Unit* data) {
  if (listed_) return;
  if (quotesUnwalked_) {
    // The batch stays unwalked when its cut was wrong, so that every call
    // after says so too.
    quotedCells_.clear();
    walkTextCutByParity(data, size_, endsText_, &quotedCells_);
    quotesUnwalked_ = false;
  }
  listQuotedRecords(data, size_, quotedCells_, &quotedRecords_);
  listed_ = true;
}

template <typename Unit>
bool LineBatch::nextQuotedRecord(const Unit* data, std::basic_string_view<Unit>* line) {
  listRecords(data);
  if (quotedCells_.empty()) return false;
  if (nextQuoted_ >= quotedRecords_.size() || quotedRecords_[nextQuoted_].start != next_) {
    return false;
  }
  const QuotedRecord& record = quotedRecords_[nextQuoted_++];
  const Unit* start = data + next_;
  size_t length = record.end - next_;
  next_ = record.end + 1;
  // A CR directly before the LF that ends the record is not part of it.
  if (record.end < size_ && length > 0 && start[length - 1] == static_cast<Unit>(kCarriageReturn)) {
    --length;
  }
  *line = std::basic_string_view<Unit>(start, length);
  return true;
}

template <typename Unit>
bool LineBatch::takeRest(const Unit* data, std::basic_string_view<Unit>* text,
                         QuotedCellList* cells) {
  if (next_ >= size_) return false;
  // The cells that open before next_ are in the lines already read.
  size_t first = quotedCells_.size();
  while (first > 0 && quotedCells_[first - 1].open >= next_) --first;
  *cells = QuotedCellList{quotedCells_.data() + first, quotedCells_.size() - first, next_};
  *text = std::basic_string_view<Unit>(data + next_, size_ - next_);
  next_ = size_;
  return true;
}

bool LineBatch::takeRest(std::string_view* text, QuotedCellList* cells) {
  return !holdsUnits_ && takeRest(byteText(), text, cells);
}

bool LineBatch::takeRest(std::u16string_view* text, QuotedCellList* cells) {
  return holdsUnits_ && takeRest(unitText(), text, cells);
}

bool LineBatch::nextLine(std::string_view* line, bool* quoted) {
  const bool isQuoted = nextQuotedRecord(byteText(), line);
  if (quoted != nullptr) *quoted = isQuoted;
  if (isQuoted) return true;
  if (next_ >= size_) return false;
  const char* start = byteText() + next_;
  const size_t rest = size_ - next_;
  const char* feed = platform::findByte(start, rest, kLineFeed);
  if (feed == nullptr) {
    // The file's unterminated tail (only the last batch has one).
    next_ = size_;
    *line = std::string_view(start, rest);
    return true;
  }
  size_t length = static_cast<size_t>(feed - start);
  next_ += length + 1;
  if (length > 0 && start[length - 1] == kCarriageReturn) --length;
  *line = std::string_view(start, length);
  return true;
}

bool LineBatch::nextLine(std::u16string_view* line, bool* quoted) {
  const bool isQuoted = nextQuotedRecord(unitText(), line);
  if (quoted != nullptr) *quoted = isQuoted;
  if (isQuoted) return true;
  if (next_ >= size_) return false;
  const char16_t* start = unitText() + next_;
  const size_t rest = size_ - next_;
  size_t length = findAscii(start, rest, kLineFeed);
  if (length == rest) {
    next_ = size_;
    *line = std::u16string_view(start, rest);
    return true;
  }
  next_ += length + 1;
  if (length > 0 && start[length - 1] == u'\r') --length;
  *line = std::u16string_view(start, length);
  return true;
}

BatchReader::BatchReader(platform::ReadFile* file, size_t blockBytes,
                         const std::atomic<bool>* stopRequested, UnmarkedText unmarked,
                         RecordCuts cuts)
    : file_(file),
      stopRequested_(stopRequested),
      blockBytes_(blockBytes == 0 ? 1 : blockBytes),
      utf8_(unmarked == UnmarkedText::kUtf8WhenWellFormed ? Utf8Reading::kUndecided
                                                           : Utf8Reading::kNo),
      cuts_(cuts) {}

TextForm BatchReader::form() {
  if (!markRead_) readMark();
  return form_;
}

bool BatchReader::readsQuotedCells() {
  if (!markRead_) readMark();
  return quoting_;
}

void BatchReader::readMark() {
  markRead_ = true;
  // The mark may arrive over more than one read.
  char first[3];
  size_t have = 0;
  while (have < sizeof first) {
    const size_t got = readRaw(first + have, sizeof first - have);
    if (got == 0) break;
    have += got;
  }
  if (have >= 3 && std::memcmp(first, kUtf8Mark, 3) == 0) {
    form_ = TextForm::kUtf8;
    markBytes_ = 3;
  } else if (have >= 2 && std::memcmp(first, kUtf16LittleMark, 2) == 0) {
    form_ = TextForm::kUtf16;
    markBytes_ = 2;
  } else if (have >= 2 && std::memcmp(first, kUtf16BigMark, 2) == 0) {
    form_ = TextForm::kUtf16;
    bigEndian_ = true;
    markBytes_ = 2;
  }
  ahead_.insert(ahead_.begin(), first + markBytes_, first + have);
  if (form_ != TextForm::kNarrow) {
    quoting_ = true;
    utf8_ = Utf8Reading::kNo;
  } else {
    quoting_ = firstLineQuoted();
  }
}

bool BatchReader::aheadByte(size_t index, char* byte) {
  while (aheadStart_ + index >= ahead_.size()) {
    if (fileEnded_ || stopRequested()) return false;
    const size_t old = ahead_.size();
    ahead_.resize(old + kAheadBytes);
    const size_t got = file_->read(ahead_.data() + old, kAheadBytes);
    ahead_.resize(old + got);
    if (got == 0) {
      fileEnded_ = true;
      if (file_->failed()) throw std::runtime_error("the table file could not be read to its end");
      return false;
    }
  }
  *byte = ahead_[aheadStart_ + index];
  return true;
}

bool BatchReader::firstLineQuoted() {
  // Cell by cell: a quote first, the cell's text up to the quote that is
  // not doubled, then blanks up to the TAB (the next cell) or the line's
  // end. A Ctrl-Z inside the quotes belongs to the cell; after them it ends
  // the text, and so the line. A quote never closed does not count.
  size_t at = 0;
  char byte = 0;
  for (;;) {
    if (!aheadByte(at++, &byte) || byte != kQuote) return false;
    for (;;) {
      if (!aheadByte(at++, &byte)) return false;
      if (byte != kQuote) continue;
      if (!aheadByte(at, &byte) || byte != kQuote) break;
      ++at;  // a doubled quote stands for one
    }
    for (;;) {
      if (!aheadByte(at++, &byte) || byte == kLineFeed || byte == kEndOfText) return true;
      if (byte == '\t') break;
      if (!isBlankAfterQuote(byte)) return false;
    }
  }
}

const char* BatchReader::decideUtf8At(const char* high, const char* end) {
  // What follows it up to the next Ctrl-Z (which may end the text) is text;
  // a sequence cut by the end of the block is left to the row parser.
  const char* stop = platform::findByte(high, static_cast<size_t>(end - high), kEndOfText);
  const size_t length = static_cast<size_t>((stop != nullptr ? stop : end) - high);
  const bool illFormed =
      checkUtf8(reinterpret_cast<const unsigned char*>(high), length) == Utf8Form::kIllFormed;
  utf8_ = illFormed ? Utf8Reading::kNo : Utf8Reading::kYes;
  return stop;
}

size_t BatchReader::readRaw(char* out, size_t capacity) {
  if (aheadStart_ < ahead_.size()) {
    const size_t left = ahead_.size() - aheadStart_;
    const size_t count = capacity < left ? capacity : left;
    std::memcpy(out, ahead_.data() + aheadStart_, count);
    aheadStart_ += count;
    if (aheadStart_ == ahead_.size()) {
      ahead_.clear();
      ahead_.shrink_to_fit();  // a long first line read ahead holds no memory after
      aheadStart_ = 0;
    }
    return count;
  }
  if (fileEnded_) return 0;
  const size_t got = file_->read(out, capacity);
  if (got == 0) {
    fileEnded_ = true;
    // A table that stopped short of its end is never handed on as if whole.
    if (file_->failed()) throw std::runtime_error("the table file could not be read to its end");
  }
  return got;
}

bool BatchReader::stopRequested() const {
  return (stopRequested_ != nullptr && stopRequested_->load(std::memory_order_relaxed)) ||
         (giveUp_ != nullptr && giveUp_->load(std::memory_order_relaxed));
}

size_t BatchReader::readBlock(std::vector<char>* bytes, size_t size) {
  if (stopRequested()) endOfText_ = true;
  if (endOfText_) return 0;
  if (bytes->size() < size + blockBytes_ + LineBatch::kPadding) {
    bytes->resize(size + blockBytes_ + LineBatch::kPadding);
  }
  size_t got = readRaw(bytes->data() + size, blockBytes_);
  if (got == 0) {
    endOfText_ = true;
    return 0;
  }
  const char* const added = bytes->data() + size;
  const char* const end = added + got;
  // Until a file without a mark shows how it reads, its first byte above
  // 0x7F is looked for in the pass that finds the Ctrl-Z. Text of ASCII
  // alone reads the same either way: nothing to decide before it.
  if (quoting_) {
    // A Ctrl-Z inside a quoted cell is text, so the byte may follow one;
    // fill finds the Ctrl-Z that is outside quotes.
    if (utf8_ == Utf8Reading::kUndecided) {
      const char* high = added;
      while ((high = platform::findByteOrHigh(high, static_cast<size_t>(end - high), kEndOfText)) !=
                 nullptr &&
             *high == kEndOfText) {
        ++high;
      }
      if (high != nullptr) decideUtf8At(high, end);
    }
    return got;
  }
  const char* stop = nullptr;
  if (utf8_ == Utf8Reading::kUndecided) {
    const char* hit = platform::findByteOrHigh(added, got, kEndOfText);
    stop = hit != nullptr && *hit != kEndOfText ? decideUtf8At(hit, end) : hit;
  } else {
    stop = platform::findByte(added, got, kEndOfText);
  }
  if (stop != nullptr) {
    got = static_cast<size_t>(stop - added);
    endOfText_ = true;
  }
  return got;
}

size_t BatchReader::readBlock(std::vector<char16_t>* units, size_t size) {
  if (stopRequested()) endOfText_ = true;
  if (endOfText_) return 0;
  const size_t blockUnits = blockBytes_ < 2 ? 1 : blockBytes_ / 2;
  if (units->size() < size + blockUnits + LineBatch::kPadding) {
    units->resize(size + blockUnits + LineBatch::kPadding);
  }
  // Bytes go straight into the units; a read that ends inside a unit keeps
  // its odd byte for the next one.
  char* at = reinterpret_cast<char*>(units->data() + size);
  const size_t capacity = blockUnits * sizeof(char16_t);
  size_t got = 0;
  while (got < sizeof(char16_t)) {
    const size_t more = readRaw(at + got, capacity - got);
    if (more == 0) break;
    got += more;
  }
  if (got < sizeof(char16_t)) {
    endOfText_ = true;  // an odd last byte is no unit
    return 0;
  }
  if (got % 2 != 0) {
    --got;
    ahead_.insert(ahead_.begin() + static_cast<std::ptrdiff_t>(aheadStart_), at[got]);
  }
  const size_t count = got / 2;
  unitsToMachineOrder(units->data() + size, count, bigEndian_);
  // A UTF-16 file always has its mark: fill finds the Ctrl-Z that is
  // outside quotes.
  return count;
}

template <typename Unit>
bool BatchReader::cutByParity(std::vector<Unit>* storage, size_t* size, size_t* cut,
                              bool* quotes) {
  *cut = 0;
  *quotes = false;
  size_t scanned = 0;  // [0, scanned) holds no LF behind an even number of quotes
  bool odd = false;    // the parity of the quotes in [0, scanned)
  for (;;) {
    // The carry holds no LF that ends a record, so there is always one
    // more block to read first. (An LF in it may lie behind an even number
    // of quotes, after a quote inside a plain cell; a cut there is found
    // like any other wrong one.)
    const size_t got = readBlock(storage, *size);
    *size += got;
    const Unit* data = storage->data();
    const platform::ValueParity part = quoteParity(data + scanned, *size - scanned);
    if (part.anyStop) return false;  // a Ctrl-Z ends the text only outside quoted cells
    *quotes = *quotes || part.any;
    if (got == 0) return true;  // the batch is the text's tail
    // Back from the end to the last LF behind an even number of quotes;
    // without quotes, that is the last LF.
    bool oddBehind = odd != part.odd;  // the parity of the quotes in [0, at)
    bool lineFeeds = false;
    for (size_t at = *size; at > scanned; --at) {
      const Unit unit = data[at - 1];
      if (unit == static_cast<Unit>(kLineFeed)) {
        if (!oddBehind) {
          *cut = at;
          return true;
        }
        lineFeeds = true;
      } else if (unit == static_cast<Unit>(kQuote)) {
        oddBehind = !oddBehind;
      }
    }
    if (lineFeeds) return false;  // a long quoted cell, or a quote inside a plain one
    odd = odd != part.odd;
    scanned = *size;
  }
}

// Read until the storage holds the end of a line, then cut after the last
// one; the rest starts the next batch. At the end of the text the tail is a
// line. In a file that quotes cells, the same with records: the walk of the
// quotes says which LFs end one and which Ctrl-Z ends the text; after the
// first batch, under RecordCuts::kByParity, the parity of the quotes
// guesses it instead where it can.
template <typename Unit>
bool BatchReader::fill(std::vector<Unit>* storage, std::vector<Unit>* carry, LineBatch* batch) {
  size_t size = carry->size();
  if (storage->size() < size + LineBatch::kPadding) storage->resize(size + LineBatch::kPadding);
  if (size > 0) std::memcpy(storage->data(), carry->data(), size * sizeof(Unit));
  carry->clear();
  const auto keepForNext = [&](size_t cut) {
    carry->assign(storage->begin() + static_cast<std::ptrdiff_t>(cut),
                  storage->begin() + static_cast<std::ptrdiff_t>(size));
    size = cut;
  };
  const bool byParity = quoting_ && cuts_ == RecordCuts::kByParity && firstFilled_;
  firstFilled_ = true;
  size_t parityCut = 0;
  bool quotes = false;
  if (byParity && cutByParity(storage, &size, &parityCut, &quotes)) {
    if (parityCut != 0) {
      keepForNext(parityCut);
    } else {
      batch->endsText_ = true;
    }
    batch->quotesUnwalked_ = quotes;
    batch->size_ = size;
    return size > 0;
  }
  // What cutByParity read (if anything) is walked from its start, which
  // starts a record.
  size_t scanned = 0;  // [0, scanned) holds no end of a line or record
  QuotedCellWalk<Unit> cells;
  for (;;) {
    if (quoting_) {
      // Text already walked keeps its state as the storage grows: [0,
      // scanned) is inside a quoted cell or holds no LF.
      size_t stop = 0;
      if (cells.walk(storage->data(), size, &stop) == WalkStep::kEndOfText) {
        size = stop;  // the batch takes everything before it
        endOfText_ = true;
        batch->endsText_ = true;
        break;
      }
      const size_t end = cells.lastRecordEnd(storage->data(), scanned, size);
      if (end != QuotedSpan::kOpen) {
        keepForNext(end + 1);
        break;
      }
    } else {
      size_t cut = size;
      while (cut > scanned && (*storage)[cut - 1] != static_cast<Unit>(kLineFeed)) --cut;
      if (cut > scanned) {
        keepForNext(cut);
        break;
      }
    }
    scanned = size;  // no end yet: a long line or record, or the file's tail
    const size_t got = readBlock(storage, size);
    if (got == 0) {
      batch->endsText_ = true;
      break;
    }
    size += got;
  }
  if (quoting_) cells.takeSpansBefore(size, &batch->quotedCells_);
  batch->size_ = size;
  return size > 0;
}

bool LineBatch::quotedCellHoldsLineEnd() const {
  for (const QuotedSpan& span : quotedCells_) {
    const size_t close = span.close == QuotedSpan::kOpen ? size_ : span.close;
    for (size_t at = span.open + 1; at < close && at < size_; ++at) {
      const bool lineFeed = holdsUnits_ ? unitText()[at] == u'\n' : byteText()[at] == '\n';
      if (lineFeed) return true;
    }
  }
  return false;
}

void LineBatch::startFill() {
  quotedCells_.clear();
  listed_ = false;
  quotedRecords_.clear();
  nextQuoted_ = 0;
  quotesUnwalked_ = false;
  endsText_ = false;
  begin_ = 0;
  size_ = 0;
  next_ = 0;
}

void LineBatch::borrow(BatchMemory* memory) noexcept {
  bytes_.swap(memory->bytes);
  units_.swap(memory->units);
}

void LineBatch::giveBack(BatchMemory* memory, size_t keepLimit) noexcept {
  if (bytes_.size() > keepLimit) std::vector<char>().swap(bytes_);
  if (units_.size() > keepLimit) std::vector<char16_t>().swap(units_);
  bytes_.swap(memory->bytes);
  units_.swap(memory->units);
  begin_ = 0;
  size_ = 0;
  next_ = 0;
}

bool BatchReader::next(LineBatch* batch) {
  if (!markRead_) readMark();
  batch->startFill();
  batch->holdsUnits_ = form_ == TextForm::kUtf16;
  const bool filled = batch->holdsUnits_ ? fill(&batch->units_, &unitCarry_, batch)
                                         : fill(&batch->bytes_, &carry_, batch);
  // The batch that holds the first byte above 0x7F was decided while it
  // filled; those before it are ASCII and read the same either way.
  batch->readsAsUtf8_ = utf8_ == Utf8Reading::kYes;
  return filled;
}

}  // namespace tabulo
