// Reading a table file as batches of whole lines.
//
// BatchReader reads the file in large blocks and hands it out as LineBatches:
// runs of whole lines of about one block each, so that batches can be parsed
// independently (and by different threads). A LineBatch then yields its
// lines as views of raw bytes or, in a UTF-16 file, of UTF-16 units in the
// machine's byte order. Together they apply the rules of a text-mode read of
// a table file:
//  - the file's first bytes say its form (TextForm): FF FE is UTF-16 little
//    endian, FE FF UTF-16 big endian, EF BB BF UTF-8; the mark itself is not
//    text. Without a mark the file is narrow text: UTF-8 when all of its
//    text is well-formed UTF-8 with at least one sequence of more than one
//    byte (utf8_check.h), and otherwise the system's charset (see
//    UnmarkedText for who decides);
//  - a line ends at LF; a CR directly before that LF is not part of it (any
//    other CR is an ordinary character, also one at the very end of the
//    file); in a UTF-16 file these are the units U+000A and U+000D;
//  - a byte 0x1A (in a UTF-16 file, the unit U+001A) ends the file: nothing
//    from it on is read;
//  - a line end as the last character of the file does not start one more,
//    empty, line; an unterminated tail, however, is a line;
//  - an odd last byte of a UTF-16 file is not part of any unit and is
//    dropped;
//  - a read error throws std::runtime_error: a table is never read short;
//  - lines have no length limit: a batch grows to hold the longest one.
// In a marked file (UTF-8 or UTF-16 with its mark), and in a file without a
// mark whose first line has every cell quoted (a quote first, and after the
// closing quote only blanks up to the TAB or the line end), a line end or
// Ctrl-Z inside a quoted cell belongs to the cell (quoted_cell_walk.h):
// there a line is a record, which may span several lines of the file.
// Batches of such a file end after a record. With RecordCuts::kWalked, the
// reader walks the quotes to find where: a batch that holds no quoted cell
// is cut into lines as any other, and one that does takes from the reader
// where its quoted cells lie. The thread that reads the batch cuts the
// records that hold them itself (takeRest hands the cells on, nextLine
// lists the records), so the reading thread does no work per record. With
// RecordCuts::kByParity the reader walks the quotes of the first batch
// only: it cuts every later one after the last LF behind an even number of
// quotes since the batch's start, which ends a record unless a quote inside
// a plain cell broke the count, and whoever reads the batch walks its
// quotes (quotesUnwalked) and finds a wrong cut (QuoteCutMissed).
//
// Thread safety: none. A reader belongs to one thread; a batch may be passed
// to another thread and read there while nobody else touches it.
#ifndef TABULO_ENGINE_LINE_BATCHES_H_
#define TABULO_ENGINE_LINE_BATCHES_H_

#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/quoted_cell_walk.h"
#include "platform/file.h"

namespace tabulo {

// The form of a table file's text, as its byte-order mark says.
enum class TextForm {
  kNarrow,  // no mark: the system's narrow charset, or UTF-8 (UnmarkedText)
  kUtf8,    // EF BB BF
  kUtf16,   // FF FE or FE FF; batches hold units in the machine's order
};

// Puts `count` units read from a UTF-16 file, high byte first when
// `bigEndian`, into the machine's byte order, in place.
void unitsToMachineOrder(char16_t* units, size_t count, bool bigEndian);

// How a file without a mark is read.
enum class UnmarkedText {
  kCharset,  // in the system's narrow charset, whatever its bytes
  // As UTF-8 when all of its text is well-formed UTF-8 and not all ASCII,
  // else in the charset. The reader decides at the first byte above 0x7F,
  // from the rest of the block that holds it: text that is not well-formed
  // there is read in the charset. Text that is, and every batch from the
  // one that holds that byte on, says readsAsUtf8(); the row parser then
  // checks every line of them that holds a byte above 0x7F and throws
  // NotUtf8Text at the first that is not well-formed, and the file is read
  // again with kCharset. Text of ASCII alone reads the same either way
  // where the charset reads ASCII as itself. A load that reads the rest of
  // the file in blocks (block_reads.h) after an ASCII first batch cannot
  // decide at the first byte above 0x7F in file order: its blocks read as
  // UTF-8 while well-formed, and a file whose later text is not is read
  // again with kCharset, also where that text holds its first such byte.
  kUtf8WhenWellFormed,
};

// The storage of one batch, lent to a LineBatch for the length of one load
// and kept between the loads of one table (LoadMemory, table_loader.h), so
// that a reload reads into memory that it touched before. The POSIX C
// library maps a block of a quarter megabyte afresh for each allocation and
// unmaps it when it is freed: batches allocated anew at every load came
// back as fresh pages, each faulted in and zeroed again.
struct BatchMemory {
  std::vector<char> bytes;
  std::vector<char16_t> units;
};

// How a reader of a file that quotes cells finds where a batch may end.
enum class RecordCuts {
  kWalked,    // by walking every quote, on the reading thread
  kByParity,  // by the parity of the quotes, checked by whoever reads the batch
};

class LineBatch {
 public:
  // At least this many readable bytes (in a UTF-16 batch, units) follow
  // every line handed out, so that word-wise readers may run past a line's
  // end.
  static constexpr size_t kPadding = 32;

  // Whether the batch holds UTF-16 units (read with the char16_t form of
  // nextLine) rather than bytes.
  bool holdsUnits() const { return holdsUnits_; }

  // Sets *line to the next line of the batch, without its line end, and
  // returns true; the view stays valid while the batch is not refilled.
  // Returns false when the batch has no line left. *quoted, when given, says
  // whether the line is a record of a marked file with a quoted cell, whose
  // cells quoted_cells.h reads; otherwise the line is plain text. In a batch
  // whose quotes are unwalked, the first call walks them and throws
  // QuoteCutMissed (then, and at every call after) when the batch ends
  // inside a quoted cell.
  // REQUIRES: !holdsUnits() for bytes, holdsUnits() for units.
  bool nextLine(std::string_view* line, bool* quoted = nullptr);
  bool nextLine(std::u16string_view* line, bool* quoted = nullptr);
  // Sets *text to all that is left of the batch, line ends included, and
  // *cells to the quoted cells in it, takes it out of the batch and returns
  // true; returns false when no line is left. The caller then cuts the
  // records by the file's rules itself: an LF inside a quoted cell does not
  // end one. kPadding readable elements follow the text.
  // REQUIRES: !holdsUnits() for bytes, holdsUnits() for units.
  bool takeRest(std::string_view* text, QuotedCellList* cells);
  bool takeRest(std::u16string_view* text, QuotedCellList* cells);
  // Swaps the batch's storage with that of `memory`: a batch not yet filled
  // takes the storage that a load before kept.
  void borrow(BatchMemory* memory) noexcept;
  // Hands the batch's storage back to `memory` and leaves the batch empty.
  // Storage that one long line made larger than `keepLimit` elements is
  // freed instead, so that no rare line keeps its memory between loads.
  void giveBack(BatchMemory* memory, size_t keepLimit) noexcept;

  // The bytes of the file that the batch's whole lines took, line ends
  // included.
  size_t size() const { return holdsUnits_ ? size_ * sizeof(char16_t) : size_; }
  // Whether the batch's bytes, from a file without a mark, read as UTF-8
  // as long as they are well-formed (UnmarkedText::kUtf8WhenWellFormed);
  // otherwise they read in the narrow charset, or as the mark says.
  bool readsAsUtf8() const { return readsAsUtf8_; }
  // Whether the batch holds quotes that the reader did not walk
  // (RecordCuts::kByParity): takeRest then hands on no quoted cells, and its
  // caller walks the quotes from the batch's start, which starts a record.
  // Unless endsText(), the batch ends with an LF, which ends a record
  // unless the reader's cut was wrong. No such batch holds a Ctrl-Z.
  bool quotesUnwalked() const { return quotesUnwalked_; }
  // Whether the batch's text runs to the end of the file's text.
  bool endsText() const { return endsText_; }
  // Whether a quoted cell the reader walked in the batch holds a line end
  // (an LF).
  bool quotedCellHoldsLineEnd() const;

 private:
  friend class BatchReader;
  friend class BlockReads;

  // Forgets the batch's text and what was found in it, before the storage
  // is filled again.
  void startFill();
  // The batch's text: size_ elements of the storage from begin_.
  const char* byteText() const { return bytes_.data() + begin_; }
  const char16_t* unitText() const { return units_.data() + begin_; }

  // Lists the records that hold quotedCells_, once; walks the quotes first
  // when nobody has (throwing QuoteCutMissed when the batch ends inside a
  // quoted cell).
  template <typename Unit>
  void listRecords(const Unit* data);
  // Sets *line to the next line as a record with a quoted cell and returns
  // true when it is one.
  template <typename Unit>
  bool nextQuotedRecord(const Unit* data, std::basic_string_view<Unit>* line);
  template <typename Unit>
  bool takeRest(const Unit* data, std::basic_string_view<Unit>* text, QuotedCellList* cells);

  std::vector<char> bytes_;       // a narrow batch: size_ bytes, then kPadding spare ones
  std::vector<char16_t> units_;   // a UTF-16 batch: size_ units, then kPadding spare ones
  bool holdsUnits_ = false;
  bool readsAsUtf8_ = false;
  size_t begin_ = 0;  // where the text starts in the storage
  size_t size_ = 0;   // bytes or units of text
  size_t next_ = 0;   // start of the next line, from begin_
  // The quoted cells of a batch of a file that quotes cells, from the
  // reader; when there are any, the records that hold them are listed into
  // quotedRecords_ on the first read, and the next one not yet read is
  // quotedRecords_[nextQuoted_]. Every other line is plain text.
  std::vector<QuotedSpan> quotedCells_;
  bool listed_ = false;
  std::vector<QuotedRecord> quotedRecords_;
  size_t nextQuoted_ = 0;
  bool quotesUnwalked_ = false;
  bool endsText_ = false;
};

class BatchReader {
 public:
  // `file` must be open and outlive the reader; the reader does not own it.
  // A set `stopRequested` ends the reading before the next block, so one
  // long line never holds a stop for longer than one read.
  explicit BatchReader(platform::ReadFile* file, size_t blockBytes = size_t{1} << 20,
                       const std::atomic<bool>* stopRequested = nullptr,
                       UnmarkedText unmarked = UnmarkedText::kCharset,
                       RecordCuts cuts = RecordCuts::kWalked);
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // The form of the file's text; reads the first bytes on the first call.
  TextForm form();
  // Whether quoted cells are read as quoted_cell_walk.h says: in a marked
  // file, and in one without a mark whose first line has every cell
  // quoted. Reads that line ahead on the first call.
  bool readsQuotedCells();
  // Whether a UTF-16 file's units come high byte first; reads the first
  // bytes on the first call.
  bool unitsBigEndian() {
    if (!markRead_) readMark();
    return bigEndian_;
  }

  // The bytes of the byte-order mark (0, 2 or 3); reads the first bytes on
  // the first call.
  size_t markBytes() {
    if (!markRead_) readMark();
    return markBytes_;
  }
  // Whether the text after the batches filled so far reads as UTF-8 while
  // it is well-formed (LineBatch::readsAsUtf8): a file without a mark
  // decided as UTF-8, or with UnmarkedText::kUtf8WhenWellFormed not yet
  // decided (its text so far is ASCII, which reads the same either way).
  bool restMayReadAsUtf8() const { return utf8_ != Utf8Reading::kNo; }
  // Whether that is because nothing is decided yet.
  bool utf8Undecided() const { return utf8_ == Utf8Reading::kUndecided; }

  // Refills *batch with the next whole lines and returns true; returns false
  // when the file holds no more lines.
  bool next(LineBatch* batch);

  // A set `flag` ends the reading before the next block, as a stop does:
  // whoever reads the batches has failed (a parser threw, perhaps at a cut
  // inside a quoted cell, after which a batch may grow to the rest of the
  // file) and the text after is of no use. The flag must outlive the
  // reader's use.
  void giveUpWhen(const std::atomic<bool>* flag) { giveUp_ = flag; }

 private:
  // Reads the first bytes and takes the byte-order mark off them; without
  // a mark, reads the first line ahead to see whether it is quoted.
  void readMark();
  // Whether the text read ahead from its start begins with a line whose
  // every cell is quoted; reads ahead as far as needed to tell.
  bool firstLineQuoted();
  // The byte at `index` of the text read ahead, reading more as needed;
  // false at the end of the file.
  bool aheadByte(size_t index, char* byte);
  // Decides how a file without a mark reads at `high`, its first byte above
  // 0x7F, from the bytes after it up to the next Ctrl-Z or `end` (the end
  // of the block); returns that Ctrl-Z, or null.
  const char* decideUtf8At(const char* high, const char* end);
  // Up to `capacity` bytes of the file into `out`: first those read ahead,
  // then the file's own; 0 once the file has ended.
  size_t readRaw(char* out, size_t capacity);
  // Reads one more block behind the first `size` elements; returns the
  // number of elements added, 0 at the end of the text.
  size_t readBlock(std::vector<char>* bytes, size_t size);
  size_t readBlock(std::vector<char16_t>* units, size_t size);
  bool stopRequested() const;
  template <typename Unit>
  bool fill(std::vector<Unit>* storage, std::vector<Unit>* carry, LineBatch* batch);
  // The first part of fill under RecordCuts::kByParity: reads until the
  // storage's first *size elements hold an LF behind an even number of
  // quotes and sets *cut after the last one, or until the text ends (*cut
  // then 0). Sets *quotes when what it read holds a quote (the part after
  // the cut, which the next batch takes, included). Returns
  // false, with the storage read so far, when only a walk of the quotes can
  // tell: the text holds a Ctrl-Z, or its LFs all lie behind an odd number.
  template <typename Unit>
  bool cutByParity(std::vector<Unit>* storage, size_t* size, size_t* cut, bool* quotes);

  platform::ReadFile* file_;
  const std::atomic<bool>* stopRequested_;
  const std::atomic<bool>* giveUp_ = nullptr;
  size_t blockBytes_;
  std::vector<char> ahead_;      // bytes read but not yet handed on, from aheadStart_
  size_t aheadStart_ = 0;
  std::vector<char> carry_;      // the start of a line that the last batch cut off
  std::vector<char16_t> unitCarry_;  // the same in a UTF-16 file
  TextForm form_ = TextForm::kNarrow;
  bool markRead_ = false;
  bool bigEndian_ = false;  // a UTF-16 file whose units come high byte first
  size_t markBytes_ = 0;
  bool quoting_ = false;    // quoted cells (readsQuotedCells), Ctrl-Z found by fill
  // How a file without a mark reads: undecided until its first byte above
  // 0x7F (UnmarkedText::kUtf8WhenWellFormed), then UTF-8 or the charset.
  enum class Utf8Reading { kNo, kUndecided, kYes };
  Utf8Reading utf8_ = Utf8Reading::kNo;
  RecordCuts cuts_;
  bool firstFilled_ = false;  // the first batch, which holds the header, has been filled
  bool fileEnded_ = false;  // the file has no more bytes
  bool endOfText_ = false;  // no more text: the file ended, Ctrl-Z, a stop
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_LINE_BATCHES_H_
