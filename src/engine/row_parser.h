// RowParser: turns the lines of a table file into stored rows.
//
// Each line is converted to UTF-16 and cut into trimmed cells
// (line_cells.h); the arena keeps the row as bytes when every unit fits in
// one (row_block.h). Shortcuts skip the converter where they read exactly
// as it does (LineDecoding says which apply to a file):
//  - a line of bytes that all read as themselves (self_reading_bytes.h),
//    ASCII or Latin-1, goes straight into a row of bytes;
//  - in UTF-8 text, a line whose characters all lie below U+0100 is decoded
//    straight into bytes (latin1_line.h);
//  - in a UTF-16 file, a line whose units all lie at or below U+00FF is
//    narrowed into a row of bytes.
// Every other line takes the converter, which alone decides what a
// malformed sequence reads as. A record of a marked file with quoted cells
// becomes a plain line of its cells (quoted_cells.h), then is read the same
// way; one of ASCII bytes or of units up to U+00FF is copied (narrowed)
// as it stands and cut into cells there, as the walk over the batch finds
// it, only the quoted cells that hold more than their text unquoted. The
// walk knows which TABs and LFs lie inside quoted cells from the spans the
// reader found, or, in a batch whose quotes the reader did not walk, from
// the parity of the quotes, told in the pass that finds the TABs and LFs.
// Told by the parity, a piece that holds a quote starts with it, so a short
// record is cut where it stands, and only its quoted cells that hold more
// than their text between two quotes are kept, trimmed, in a row of quoted
// cells (row_block.h) for their readers to unquote.
//
// Thread safety: none. Each loading thread has its own parser, which writes
// only into its own arena (or one that another parser wrote into before,
// and never will again while this one writes).
#ifndef TABULO_ENGINE_ROW_PARSER_H_
#define TABULO_ENGINE_ROW_PARSER_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/line_batches.h"
#include "engine/row_arena.h"
#include "engine/self_reading_bytes.h"
#include "foundation/wide_string.h"
#include "platform/byte_positions.h"

namespace tabulo {

// How the lines of one file are read: its converter and the shortcuts that
// read as that converter does.
struct LineDecoding {
  // A file of `form` in the narrow charset in use now (platform/code_page.h).
  static LineDecoding forForm(TextForm form);
  // The same with every shortcut off: each line takes the converter.
  static LineDecoding converterOnly(TextForm form);

  TextForm form = TextForm::kNarrow;
  SelfReadingBytes::Converter convert = nullptr;  // bytes to UTF-16
  bool utf8Shortcut = false;    // the bytes are UTF-8: Latin-1 lines skip the converter
  bool latin1Units = false;     // UTF-16 lines of units <= U+00FF become rows of bytes
  SelfReadingBytes selfReading;  // of `convert`
  // The longest line `convert` takes whole; a longer one that needs it
  // fails the load (std::length_error) instead of being stored cut.
  uint64_t maxConverterInput = UINT64_MAX;
  // The bytes of a file without a mark read as UTF-8 only while they are
  // well-formed: a line that is not throws NotUtf8Text (utf8_check.h).
  bool checkUtf8 = false;
};

// The readings of one file: `charset` as its mark says (or the narrow
// charset), and for a file without a mark `utf8`, which its batches that
// readsAsUtf8() take.
struct FileDecodings {
  static FileDecodings forForm(TextForm form);

  LineDecoding charset;
  LineDecoding utf8;
};

class RowParser {
 public:
  // The longest line a row can hold: its cell ends are 32-bit.
  static constexpr uint64_t kMaxLineLength = UINT32_MAX;

  // `arena` receives the rows and `decoding` says how lines read, or
  // `decodings` how those of each batch read (LineBatch::readsAsUtf8);
  // both must outlive the parser. A line longer than `maxLineLength` bytes
  // or units (a header line: longer than a string can hold) throws
  // std::length_error: it is never stored cut.
  RowParser(RowArena* arena, const LineDecoding* decoding,
            uint64_t maxLineLength = kMaxLineLength);
  RowParser(RowArena* arena, const FileDecodings* decodings,
            uint64_t maxLineLength = kMaxLineLength);
  RowParser(const RowParser&) = delete;
  RowParser& operator=(const RowParser&) = delete;

  // The trimmed field names of the batch's next line (none when it has no
  // line left).
  std::vector<WideString> parseHeader(LineBatch* batch);
  // Writes every line left in the batch as a row, appending the addresses of
  // the rows to *rows in order.
  void parseRows(LineBatch* batch, std::vector<const unsigned char*>* rows);

  // Writes one line as a row and returns its block. The line must be
  // followed by LineBatch::kPadding readable elements (bytes or units).
  const unsigned char* appendLine(std::string_view line);
  const unsigned char* appendLine(std::u16string_view line);
  // The same for a record of a marked file with a quoted cell
  // (quoted_cells.h): it is made a plain line first, then read as one.
  const unsigned char* appendQuotedRecord(std::string_view record);
  const unsigned char* appendQuotedRecord(std::u16string_view record);

 private:
  // Takes the reading of the batch's lines.
  void readAs(const LineBatch& batch);
  // parseRows for a batch of Unit (char: bytes, char16_t: units).
  template <typename Unit>
  void parseRowsOf(LineBatch* batch, std::vector<const unsigned char*>* rows);
  // Writes every record of `text`, the rest of a batch whose quoted cells
  // are `quoted`, as a row: one pass classifies the text in groups of 64
  // bytes or units, and the walk over the bits cuts records and cells at
  // once. A line that holds a zero or a byte above 0x7F, or any line when
  // ASCII does not read as itself, goes to appendLine; a record with a
  // quoted cell to appendQuotedLine.
  // In a UTF-16 batch, unusual is a unit that is 0 or above U+00FF.
  template <typename Unit>
  void parseText(std::basic_string_view<Unit> text, QuotedCellList quoted,
                 std::vector<const unsigned char*>* rows);
  // The same for the text of a batch whose quotes nobody has walked
  // (LineBatch::quotesUnwalked): the walk tells the quoted cells by the
  // parity of the quotes in the same pass (quote_parity.h), or, from the
  // first quote inside a plain cell on, by walking them one by one. Unless
  // `endsText`, the text must end with an LF outside quoted cells; when it
  // does not, QuoteCutMissed is thrown.
  template <typename Unit>
  void parseTextWalkingQuotes(std::basic_string_view<Unit> text, bool endsText,
                              std::vector<const unsigned char*>* rows);
  template <typename Unit>
  void parseTextWalkingEachQuote(std::basic_string_view<Unit> text, bool endsText,
                                 std::vector<const unsigned char*>* rows);
  // The walk of both: quoted cells by `quoted` or, kByParity, by the parity.
  template <bool kByParity, typename Unit>
  void walkText(std::basic_string_view<Unit> text, QuotedCellList quoted, bool endsText,
                std::vector<const unsigned char*>* rows);
  // The row of one line of that text, whose TABs lie at tabs_[0 ..
  // tabCount); `unusual` says whether it holds an unusual byte or unit.
  const unsigned char* appendPlainLine(const char* line, size_t length, uint32_t tabCount,
                                       bool unusual);
  const unsigned char* appendPlainLine(const char16_t* line, size_t length, uint32_t tabCount,
                                       bool unusual);
  // The same for a record with quoted cells, whose TABs outside them lie
  // at tabs_[0 .. tabCount): a record of ASCII bytes or of units up to
  // U+00FF (as the shortcuts allow) is cut in a copy (appendQuotedByteRow),
  // or, with `keepQuotes` and as long as it is short, kept in a row of
  // quoted cells (appendQuotedPiecesRow), which needs every piece that holds
  // a quote to start with one (the walk by the parity sees to that); any
  // other goes to appendQuotedRecord.
  const unsigned char* appendQuotedLine(const char* line, size_t length, uint32_t tabCount,
                                        bool unusual, bool keepQuotes);
  const unsigned char* appendQuotedLine(const char16_t* line, size_t length, uint32_t tabCount,
                                        bool unusual, bool keepQuotes);
  // appendLine for a line of bytes that is not all ASCII (or whose ASCII
  // does not read as itself).
  // REQUIRES: the line's length was checked.
  const unsigned char* appendNonAsciiLine(std::string_view line);
  // Converts the line into units_; returns the number of units.
  uint32_t convert(std::string_view line);
  // The plain line of a marked file's record with quoted cells
  // (quoted_cells.h), followed by LineBatch::kPadding elements; valid until
  // the next call.
  std::string_view plainLine(std::string_view record);
  std::u16string_view plainLine(std::u16string_view record);

  // Throws std::length_error when a line of `length` exceeds `limit`.
  static void checkLength(size_t length, uint64_t limit);

  RowArena* arena_;
  const LineDecoding* decoding_;      // of the batch being parsed
  const LineDecoding* charset_;       // of batches that read in the charset
  const LineDecoding* utf8_;          // of those that readsAsUtf8()
  const uint64_t maxLineLength_;
  std::vector<char16_t> units_;  // only grows, to spare refills
  std::vector<CellBounds> cells_;
  std::vector<uint32_t> tabs_;  // the TABs of a line of bytes; only grows
  std::vector<platform::ByteGroupBits> groups_;  // parseText's; only grows
  std::vector<unsigned char> latin1_;  // a line read as Latin-1; only grows
  std::vector<char> unquotedBytes_;    // plainLine's; only grow
  std::vector<char16_t> unquotedUnits_;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_PARSER_H_
