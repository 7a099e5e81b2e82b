#include "engine/row_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "engine/latin1_line.h"
#include "engine/line_cells.h"
#include "engine/quote_parity.h"
#include "engine/quoted_cells.h"
#include "engine/unit_narrowing.h"
#include "engine/utf8_check.h"
#include "platform/code_page.h"

namespace tabulo {

static_assert(LineBatch::kPadding >= RowArena::kReadSlack,
              "ASCII rows are widened in groups that read past a cell's end");
static_assert(LineBatch::kPadding >= kLineReadSlack && RowArena::kReadSlack >= kLineReadSlack,
              "lines of bytes are split in steps that read past a line's end");

namespace {

// Writes the units of `line` into *bytes, one byte each, followed by
// RowArena::kReadSlack bytes of no meaning, and returns whether every unit
// lies at or below U+00FF (the bytes are then the line's Latin-1 text).
// REQUIRES: 15 readable units follow the line.
bool narrowLatin1Units(std::u16string_view line, std::vector<unsigned char>* bytes) {
  const size_t needed = line.size() + RowArena::kReadSlack;
  if (bytes->size() < needed) bytes->resize(needed);
  narrowUnitGroups(line.data(), line.size(), bytes->data());
  return highUnitBits(line.data(), line.size()) == 0;
}

}  // namespace

LineDecoding LineDecoding::forForm(TextForm form) {
  LineDecoding decoding = converterOnly(form);
  switch (form) {
    case TextForm::kNarrow:
      decoding.utf8Shortcut = platform::narrowIsUtf8();
      decoding.selfReading = SelfReadingBytes::of(decoding.convert, platform::narrowIsStateful());
      break;
    case TextForm::kUtf8:
      decoding.utf8Shortcut = true;
      decoding.selfReading = SelfReadingBytes::of(decoding.convert, /*stateful=*/false);
      break;
    case TextForm::kUtf16:
      decoding.latin1Units = true;
      break;
  }
  return decoding;
}

LineDecoding LineDecoding::converterOnly(TextForm form) {
  LineDecoding decoding;
  decoding.form = form;
  decoding.convert = form == TextForm::kUtf8 ? platform::utf8ToWide : platform::narrowToWide;
  decoding.maxConverterInput = platform::maxConversionInput();
  return decoding;
}

FileDecodings FileDecodings::forForm(TextForm form) {
  FileDecodings decodings;
  decodings.charset = LineDecoding::forForm(form);
  decodings.utf8 = LineDecoding::forForm(TextForm::kUtf8);
  decodings.utf8.checkUtf8 = true;
  return decodings;
}

RowParser::RowParser(RowArena* arena, const LineDecoding* decoding, uint64_t maxLineLength)
    : arena_(arena),
      decoding_(decoding),
      charset_(decoding),
      utf8_(decoding),
      maxLineLength_(maxLineLength) {}

RowParser::RowParser(RowArena* arena, const FileDecodings* decodings, uint64_t maxLineLength)
    : arena_(arena),
      decoding_(&decodings->charset),
      charset_(&decodings->charset),
      utf8_(&decodings->utf8),
      maxLineLength_(maxLineLength) {}

void RowParser::readAs(const LineBatch& batch) {
  decoding_ = batch.readsAsUtf8() ? utf8_ : charset_;
}

void RowParser::checkLength(size_t length, uint64_t limit) {
  if (length > limit) throw std::length_error("a line of the table file is too long to hold");
}

uint32_t RowParser::convert(std::string_view line) {
  if (decoding_->checkUtf8 && !isWellFormedUtf8(line.data(), line.size())) throw NotUtf8Text();
  if (line.size() > decoding_->maxConverterInput) {
    throw std::length_error("a line of the table file is too long to convert");
  }
  // No narrow charset makes more units than bytes, but the converter says
  // what it needs, so a surprise costs a second pass, not an overflow.
  if (units_.size() < line.size()) units_.resize(line.size());
  const size_t needed = decoding_->convert(line.data(), line.size(), units_.data(), units_.size());
  if (needed > units_.size()) {
    units_.resize(needed);
    decoding_->convert(line.data(), line.size(), units_.data(), units_.size());
  }
  checkLength(needed, maxLineLength_);
  return static_cast<uint32_t>(needed);
}

std::vector<WideString> RowParser::parseHeader(LineBatch* batch) {
  // Field names are strings, whose length is a positive 32-bit number.
  const uint64_t limit = std::min<uint64_t>(maxLineLength_, INT32_MAX);
  const char16_t* units = nullptr;
  uint32_t length = 0;
  bool quoted = false;
  readAs(*batch);
  if (batch->holdsUnits()) {
    std::u16string_view line;
    if (!batch->nextLine(&line, &quoted)) return {};
    if (quoted) line = plainLine(line);
    checkLength(line.size(), limit);
    units = line.data();
    length = static_cast<uint32_t>(line.size());
  } else {
    std::string_view line;
    if (!batch->nextLine(&line, &quoted)) return {};
    if (quoted) line = plainLine(line);
    checkLength(line.size(), limit);
    length = convert(line);
    checkLength(length, limit);
    units = units_.data();
  }
  splitLineCells(units, length, &cells_);
  std::vector<WideString> names;
  names.reserve(cells_.size());
  for (const CellBounds& cell : cells_) {
    // The string type trims by the same rule; the bounds are already trimmed.
    names.emplace_back(units + cell.begin, static_cast<int32_t>(cell.end - cell.begin));
  }
  return names;
}

void RowParser::parseRows(LineBatch* batch, std::vector<const unsigned char*>* rows) {
  readAs(*batch);
  if (batch->holdsUnits()) {
    parseRowsOf<char16_t>(batch, rows);
  } else {
    parseRowsOf<char>(batch, rows);
  }
}

template <typename Unit>
void RowParser::parseRowsOf(LineBatch* batch, std::vector<const unsigned char*>* rows) {
  std::basic_string_view<Unit> text;
  QuotedCellList quoted;
  if (!batch->takeRest(&text, &quoted)) return;
  if (batch->quotesUnwalked()) {
    parseTextWalkingQuotes(text, batch->endsText(), rows);
  } else {
    parseText(text, quoted, rows);
  }
}

namespace {

void classifyGroups(const char* text, size_t count, platform::ByteGroupBits* groups) {
  platform::classifyByteGroups(reinterpret_cast<const unsigned char*>(text), count, '\t', '\n',
                               groups);
}

void classifyGroups(const char16_t* text, size_t count, platform::ByteGroupBits* groups) {
  platform::classifyUnitGroups(text, count, u'\t', u'\n', groups);
}

// The same with the quotes as the third class.
void classifyGroupsAndQuotes(const char* text, size_t count, platform::ByteGroupBits* groups) {
  platform::classifyByteGroups(reinterpret_cast<const unsigned char*>(text), count, '\t', '\n',
                               '"', groups);
}

void classifyGroupsAndQuotes(const char16_t* text, size_t count, platform::ByteGroupBits* groups) {
  platform::classifyUnitGroups(text, count, u'\t', u'\n', u'"', groups);
}

}  // namespace

template <typename Unit>
void RowParser::parseText(std::basic_string_view<Unit> text, QuotedCellList quoted,
                          std::vector<const unsigned char*>* rows) {
  walkText<false>(text, quoted, /*endsText=*/false, rows);
}

template <typename Unit>
void RowParser::parseTextWalkingQuotes(std::basic_string_view<Unit> text, bool endsText,
                                       std::vector<const unsigned char*>* rows) {
  walkText<true>(text, QuotedCellList{}, endsText, rows);
}

template <typename Unit>
void RowParser::parseTextWalkingEachQuote(std::basic_string_view<Unit> text, bool endsText,
                                          std::vector<const unsigned char*>* rows) {
  std::vector<QuotedSpan> spans;
  walkTextCutByParity(text.data(), text.size(), endsText, &spans);
  walkText<false>(text, QuotedCellList{spans.data(), spans.size(), 0}, endsText, rows);
}

template <bool kByParity, typename Unit>
void RowParser::walkText(std::basic_string_view<Unit> text, QuotedCellList quoted, bool endsText,
                         std::vector<const unsigned char*>* rows) {
  // The text goes through in stretches of kGroupsPerStretch groups of 64
  // bytes or units, whose bits stay in the first-level cache while they are
  // walked.
  // A line may span stretches: the walk keeps its start, TABs and
  // unusualness across them.
  constexpr size_t kGroupsPerStretch = 64;
  constexpr size_t kStretch = 64 * kGroupsPerStretch;
  if (groups_.size() < kGroupsPerStretch) groups_.resize(kGroupsPerStretch);
  size_t lineStart = 0;
  uint32_t tabCount = 0;
  bool unusual = false;
  // lineQuoted says that the record being walked holds a quoted cell. A TAB
  // or LF inside a cell is its text, not the end of a cell or record.
  bool lineQuoted = false;
  // By their spans: quoted.cells[cell] is the first that does not close
  // before the last TAB or LF walked, and nextOpen where it opens in the
  // text (SIZE_MAX when there is none). Every cell that opens in a record
  // closes before the LF that ends it.
  size_t cell = 0;
  const auto openOf = [&](size_t k) {
    return k < quoted.count ? quoted.cells[k].open - quoted.origin : SIZE_MAX;
  };
  size_t nextOpen = openOf(0);
  // Whether `at`, a TAB or LF, lies inside a quoted cell; moves past the
  // cells that closed before it.
  const auto insideCell = [&](size_t at) {
    lineQuoted = true;
    while (cell < quoted.count && quoted.cells[cell].close - quoted.origin < at) ++cell;
    nextOpen = openOf(cell);
    return nextOpen < at;
  };
  // By their parity (quote_parity.h): a record holds a quoted cell when it
  // holds a quote, as long as no quote is a stray.
  QuoteParity parity;
  const auto appendRecord = [&](size_t length) {
    const Unit* line = text.data() + lineStart;
    // Told by the parity (no quote was a stray), a piece that holds a
    // quote starts with it, so the record may keep its cells as they stand.
    return lineQuoted ? appendQuotedLine(line, length, tabCount, unusual, kByParity)
                      : appendPlainLine(line, length, tabCount, unusual);
  };
  for (size_t stretch = 0; stretch < text.size(); stretch += kStretch) {
    const size_t count = std::min(kStretch, text.size() - stretch);
    if constexpr (kByParity) {
      classifyGroupsAndQuotes(text.data() + stretch, count, groups_.data());
    } else {
      classifyGroups(text.data() + stretch, count, groups_.data());
    }
    const size_t groupCount = (count + 63) / 64;
    for (size_t g = 0; g < groupCount; ++g) {
      const platform::ByteGroupBits& group = groups_[g];
      const size_t base = stretch + 64 * g;
      uint64_t unusualLeft = group.unusual;
      uint64_t events = group.first | group.second;
      uint64_t quotesLeft = 0;
      if constexpr (kByParity) {
        const QuoteParity::Group cells = parity.step(group.third, events);
        if (cells.strays != 0) {
          // A quote inside a plain cell: from the start of this record on,
          // the quotes are walked one by one. Every record before it is
          // written.
          parseTextWalkingEachQuote(text.substr(lineStart), endsText, rows);
          return;
        }
        events &= ~cells.inside;
        quotesLeft = group.third;
      }
      for (; events != 0; events &= events - 1) {
        const auto bit = static_cast<unsigned>(std::countr_zero(events));
        const size_t at = base + bit;
        if constexpr (!kByParity) {
          if (at > nextOpen && insideCell(at)) continue;
        }
        const uint64_t below = (uint64_t{1} << bit) - 1;  // this group's bytes before it
        if ((group.second >> bit & 1) != 0) {
          unusual = unusual || (unusualLeft & below) != 0;
          if constexpr (kByParity) lineQuoted = lineQuoted || (quotesLeft & below) != 0;
          // A CR right before the line end is not part of the line; it
          // cannot come after a TAB of the line.
          size_t length = at - lineStart;
          if (length > 0 && text[lineStart + length - 1] == static_cast<Unit>('\r')) --length;
          rows->push_back(appendRecord(length));
          lineStart = at + 1;
          tabCount = 0;
          unusual = false;
          lineQuoted = false;
          unusualLeft &= ~below;  // what is left belongs to the lines after
          quotesLeft &= ~below;
        } else {
          if (tabCount == tabs_.size()) tabs_.resize(tabs_.size() * 2 + 16);
          // Offsets past 32 bits only occur in a line that appendPlainLine
          // refuses as too long before it reads them.
          tabs_[tabCount++] = static_cast<uint32_t>(at - lineStart);
        }
      }
      unusual = unusual || unusualLeft != 0;
      lineQuoted = lineQuoted || quotesLeft != 0;
    }
  }
  // Text that is not the last ends with an LF, which must end a record.
  // The reader cut it behind an even number of quotes, so this holds
  // whenever no quote was a stray; a wrong cut needs a stray before it,
  // and parseTextWalkingEachQuote finds it.
  if constexpr (kByParity) {
    if (!endsText && parity.endsInside()) throw QuoteCutMissed();
  }
  // The file's unterminated tail (only the last batch has one), a CR at its
  // end included.
  if (lineStart < text.size()) {
    if (text.size() > nextOpen) insideCell(text.size());
    rows->push_back(appendRecord(text.size() - lineStart));
  }
}

template void RowParser::parseText(std::string_view, QuotedCellList,
                                   std::vector<const unsigned char*>*);
template void RowParser::parseText(std::u16string_view, QuotedCellList,
                                   std::vector<const unsigned char*>*);

const unsigned char* RowParser::appendPlainLine(const char16_t* line, size_t length,
                                                uint32_t tabCount, bool unusual) {
  if (unusual || !decoding_->latin1Units) return appendLine(std::u16string_view(line, length));
  checkLength(length, maxLineLength_);
  // Every unit is in 1..U+00FF: its low byte is its Latin-1 byte. The
  // groups read into the batch's padding at most, and write into the slack
  // that the row's copy may read anyway.
  static_assert(LineBatch::kPadding >= 15 && RowArena::kReadSlack >= 15);
  const size_t needed = length + RowArena::kReadSlack;
  if (latin1_.size() < needed) latin1_.resize(needed);
  unsigned char* bytes = latin1_.data();
  narrowUnitGroups(line, length, bytes);
  return arena_->appendTabbedByteRow(bytes, static_cast<uint32_t>(length), tabs_.data(), tabCount);
}

const unsigned char* RowParser::appendPlainLine(const char* line, size_t length,
                                                uint32_t tabCount, bool unusual) {
  if (!decoding_->selfReading.allAscii()) return appendLine(std::string_view(line, length));
  checkLength(length, maxLineLength_);
  if (unusual) return appendNonAsciiLine(std::string_view(line, length));
  const auto* bytes = reinterpret_cast<const unsigned char*>(line);
  return arena_->appendTabbedByteRow(bytes, static_cast<uint32_t>(length), tabs_.data(), tabCount);
}

const unsigned char* RowParser::appendQuotedLine(const char16_t* line, size_t length,
                                                 uint32_t tabCount, bool unusual,
                                                 bool keepQuotes) {
  if (unusual || !decoding_->latin1Units || length > maxLineLength_) {
    return appendQuotedRecord(std::u16string_view(line, length));
  }
  // As appendPlainLine: the low bytes are the record's Latin-1 text, and
  // its cells are cut from them (which looks only at ASCII) as from the
  // unquoted record.
  const size_t needed = length + RowArena::kReadSlack;
  if (latin1_.size() < needed) latin1_.resize(needed);
  narrowUnitGroups(line, length, latin1_.data());
  const auto cut = static_cast<uint32_t>(length);
  if (keepQuotes) {
    const unsigned char* row =
        arena_->appendQuotedPiecesRow(latin1_.data(), cut, tabs_.data(), tabCount);
    if (row != nullptr) return row;
  }
  return arena_->appendQuotedByteRow(latin1_.data(), cut, tabs_.data(), tabCount);
}

const unsigned char* RowParser::appendQuotedLine(const char* line, size_t length,
                                                 uint32_t tabCount, bool unusual,
                                                 bool keepQuotes) {
  if (unusual || !decoding_->selfReading.allAscii() || length > maxLineLength_) {
    return appendQuotedRecord(std::string_view(line, length));
  }
  if (keepQuotes) {
    const unsigned char* row = arena_->appendQuotedPiecesRow(
        reinterpret_cast<const unsigned char*>(line), static_cast<uint32_t>(length), tabs_.data(),
        tabCount);
    if (row != nullptr) return row;
  }
  // A copy, as the cells that need unquoting are unquoted where they stand.
  const size_t needed = length + RowArena::kReadSlack;
  if (latin1_.size() < needed) latin1_.resize(needed);
  std::memcpy(latin1_.data(), line, length);
  return arena_->appendQuotedByteRow(latin1_.data(), static_cast<uint32_t>(length), tabs_.data(),
                                     tabCount);
}

std::string_view RowParser::plainLine(std::string_view record) {
  const size_t length =
      unquoteRecord(record.data(), record.size(), LineBatch::kPadding, &unquotedBytes_);
  return std::string_view(unquotedBytes_.data(), length);
}

const unsigned char* RowParser::appendQuotedRecord(std::string_view record) {
  return appendLine(plainLine(record));
}

const unsigned char* RowParser::appendQuotedRecord(std::u16string_view record) {
  return appendLine(plainLine(record));
}

std::u16string_view RowParser::plainLine(std::u16string_view record) {
  const size_t length =
      unquoteRecord(record.data(), record.size(), LineBatch::kPadding, &unquotedUnits_);
  return std::u16string_view(unquotedUnits_.data(), length);
}

const unsigned char* RowParser::appendLine(std::string_view line) {
  checkLength(line.size(), maxLineLength_);
  const auto length = static_cast<uint32_t>(line.size());
  if (decoding_->selfReading.allAscii() &&
      splitAsciiLineCells(line.data(), length, &cells_, &tabs_)) {
    return arena_->appendAsciiRow(line.data(), cells_.data(), cells_.size());
  }
  return appendNonAsciiLine(line);
}



const unsigned char* RowParser::appendNonAsciiLine(std::string_view line) {
  const auto length = static_cast<uint32_t>(line.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const SelfReadingBytes& selfReading = decoding_->selfReading;
  platform::Latin1Text latin1;
  if (decoding_->utf8Shortcut && readUtf8AsLatin1(line, &latin1_, &tabs_, &latin1) &&
      !latin1.anyZero) {
    return arena_->appendTabbedByteRow(latin1_.data(), latin1.length, tabs_.data(),
                                       latin1.tabCount);
  }
  if (selfReading.any() && selfReading.lineReadsAsItself(line) &&
      splitLatin1LineCells(bytes, length, &cells_, &tabs_)) {
    return arena_->appendByteRow(bytes, cells_.data(), cells_.size());
  }
  // Convert first: it may grow units_ and move its storage.
  const uint32_t units = convert(line);
  const bool containsZero = splitLineCells(units_.data(), units, &cells_);
  return arena_->appendRow(units_.data(), cells_.data(), cells_.size(), containsZero);
}

const unsigned char* RowParser::appendLine(std::u16string_view line) {
  checkLength(line.size(), maxLineLength_);
  const auto length = static_cast<uint32_t>(line.size());
  if (decoding_->latin1Units && narrowLatin1Units(line, &latin1_) &&
      splitLatin1LineCells(latin1_.data(), length, &cells_, &tabs_)) {
    return arena_->appendByteRow(latin1_.data(), cells_.data(), cells_.size());
  }
  const bool containsZero = splitLineCells(line.data(), length, &cells_);
  return arena_->appendRow(line.data(), cells_.data(), cells_.size(), containsZero);
}

}  // namespace tabulo
