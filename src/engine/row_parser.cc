#include "engine/row_parser.h"

#include "engine/latin1_line.h"
#include "engine/line_cells.h"
#include "platform/code_page.h"

namespace tabulo {

static_assert(LineBatch::kPadding >= RowArena::kReadSlack,
              "ASCII rows are widened in groups that read past a cell's end");

RowParser::RowParser(RowArena* arena)
    : arena_(arena),
      narrowIsUtf8_(platform::narrowIsUtf8()),
      selfReading_(SelfReadingBytes::ofNarrowCharset()) {}

uint32_t RowParser::convert(std::string_view line) {
  // No narrow charset makes more units than bytes, but the converter says
  // what it needs, so a surprise costs a second pass, not an overflow.
  if (units_.size() < line.size()) units_.resize(line.size());
  const size_t needed =
      platform::narrowToWide(line.data(), line.size(), units_.data(), units_.size());
  if (needed > units_.size()) {
    units_.resize(needed);
    platform::narrowToWide(line.data(), line.size(), units_.data(), units_.size());
  }
  return static_cast<uint32_t>(needed);
}

std::vector<WideString> RowParser::parseHeader(std::string_view line) {
  const uint32_t length = convert(line);
  splitLineCells(units_.data(), length, &cells_);
  std::vector<WideString> names;
  names.reserve(cells_.size());
  for (const CellBounds& cell : cells_) {
    // The string type trims by the same rule; the bounds are already trimmed.
    names.emplace_back(units_.data() + cell.begin, static_cast<int32_t>(cell.end - cell.begin));
  }
  return names;
}

void RowParser::parseRows(LineBatch* batch, std::vector<const unsigned char*>* rows) {
  std::string_view line;
  while (batch->nextLine(&line)) {
    const auto length = static_cast<uint32_t>(line.size());
    uint32_t latin1Length = 0;
    if (splitAsciiLineCells(line.data(), length, &cells_)) {
      rows->push_back(arena_->appendAsciiRow(line.data(), cells_.data(), cells_.size()));
    } else if (narrowIsUtf8_ && readUtf8AsLatin1(line, &latin1_, &latin1Length) &&
               splitLatin1LineCells(latin1_.data(), latin1Length, &cells_)) {
      rows->push_back(arena_->appendByteRow(latin1_.data(), cells_.data(), cells_.size()));
    } else if (selfReading_.any() && selfReading_.lineReadsAsItself(line) &&
               splitLatin1LineCells(reinterpret_cast<const unsigned char*>(line.data()), length,
                                    &cells_)) {
      rows->push_back(arena_->appendByteRow(reinterpret_cast<const unsigned char*>(line.data()),
                                            cells_.data(), cells_.size()));
    } else {
      // Convert first: it may grow units_ and move its storage.
      const uint32_t units = convert(line);
      const bool containsZero = splitLineCells(units_.data(), units, &cells_);
      rows->push_back(arena_->appendRow(units_.data(), cells_.data(), cells_.size(), containsZero));
    }
  }
}

}  // namespace tabulo
