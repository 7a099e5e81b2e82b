#include "engine/row_text.h"

#include <cstring>
#include <limits>
#include <optional>

#include "engine/byte_cell_reader.h"
#include "engine/row_arena.h"
#include "engine/split_text.h"
#include "foundation/lists.h"
#include "platform/helper_threads.h"

namespace tabulo {
namespace {

constexpr int64_t kLongestText = std::numeric_limits<int32_t>::max();

char16_t* put(char16_t* out, std::u16string_view text) {
  if (text.empty()) return out;  // an absent cell's view has no data at all
  std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
  return out + text.size();
}

char16_t* put(char16_t* out, UnitCell cell) {
  if (cell.size == 0) return out;  // an absent cell has no units at all
  std::memcpy(out, cell.units, cell.size * sizeof(char16_t));
  return out + cell.size;
}

// Widens 16 bytes to 16 units. The byte source may alias anything, so a
// plain loop stays scalar; GCC and Clang (the compilers of both platforms)
// make this one vector conversion.
#if defined(__GNUC__)
typedef unsigned char ByteGroup __attribute__((vector_size(16)));
typedef uint16_t UnitGroup __attribute__((vector_size(32)));

inline void widenGroup(const unsigned char* in, char16_t* out) {
  ByteGroup bytes;
  std::memcpy(&bytes, in, sizeof bytes);
  const UnitGroup units = __builtin_convertvector(bytes, UnitGroup);
  std::memcpy(out, &units, sizeof units);
}
#else
inline void widenGroup(const unsigned char* in, char16_t* out) {
  for (int k = 0; k < 16; ++k) out[k] = in[k];
}
#endif

// Byte text widens 16 units at a time. A group may read up to 15 bytes past
// the cell (the arena keeps RowArena::kCopySlack bytes after every block) and
// write up to 15 units past it, which the rest of the text overwrites; only
// near the end of the output does the tail go unit by unit.
static_assert(RowArena::kCopySlack >= 16, "groups read up to 15 bytes past a cell");
char16_t* put(char16_t* out, ByteCell cell, const char16_t* outEnd) {
  size_t i = 0;
  if (cell.size > 0) {
    for (; i < cell.size && outEnd - (out + i) >= 16; i += 16) widenGroup(cell.units + i, out + i);
  }
  for (; i < cell.size; ++i) out[i] = cell.units[i];
  return out + cell.size;
}

char16_t* put(char16_t* out, UnitCell cell, const char16_t*) { return put(out, cell); }

// One row's line without its line end, in the row's own form; the text to
// fill ends at outEnd. A row of quoted cells (kKeptQuotes) is read through
// `bytes`, which unquotes the cells it keeps quoted; any other as stored.
template <typename Unit, bool kKeptQuotes>
char16_t* putLine(char16_t* out, const char16_t* outEnd, RowView row,
                  const std::vector<int32_t>& fields, ByteCellReader* bytes) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) *out++ = u'\t';
    if constexpr (kKeptQuotes) {
      out = put(out, bytes->cell(row, fields[i]), outEnd);
    } else {
      out = put(out, row.cell<Unit>(fields[i]), outEnd);
    }
  }
  return out;
}

// The length of a field's text in units, of a row of any form: a row of
// quoted cells unquotes the cell to tell.
size_t textLength(RowView row, int32_t field, ByteCellReader* bytes) {
  return row.hasQuotedCells() ? bytes->cell(row, field).size : row.cellLength(field);
}

}  // namespace

std::vector<int32_t> selectFields(const TableStore& table, const WideString& fieldList) {
  std::vector<int32_t> fields;
  WideString list(fieldList);
  list.trim();
  if (list.isEmpty()) {
    fields.reserve(table.fieldCount());
    for (int32_t i = 0; i < table.fieldCount(); ++i) fields.push_back(i);
    return fields;
  }
  StringList pieces;
  splitText(list, WideString(u","), &pieces);
  while (!pieces.isEmpty()) {
    WideString name = pieces.popFront();
    name.trim();
    for (int32_t i = 0; i < table.fieldCount(); ++i) {
      if (table.fieldName(i).compareNoCase(name) == 0) fields.push_back(i);
    }
  }
  return fields;
}

namespace {

// Below this many rows a window is written by one thread: a second thread
// costs more than it saves; each further helper needs as many rows more.
constexpr int32_t kRowsPerHelper = 65536;
// The most helpers a window takes, when the processors allow (measured on
// the 1M-row table, the whole table, 98 MB: 28-34 ms with one helper,
// 20-23 ms with three, where one copy of its bytes takes 12).
constexpr int32_t kMaxWindowHelpers = 3;

// One stretch of a window: the positions [begin, end) and where their text
// goes. The stretch that starts the window writes no line end before its
// first row; every other row, its first included, follows a LF.
struct WindowPart {
  const TableStore* table;
  const int32_t* rowNumbers;
  const std::vector<int32_t>* fields;
  int32_t windowFirst;
  int32_t begin;
  int32_t end;
  int64_t units = 0;         // sizePart: the stretch's units, line ends included
  char16_t* out = nullptr;   // writePart: where the stretch's text starts
  const char16_t* outEnd = nullptr;  // and where it must stop

  RowView rowAt(int32_t position) const {
    return table->row(rowNumbers != nullptr ? rowNumbers[position] : position);
  }
};

void sizePart(WindowPart* part) {
  const int64_t tabs = part->fields->empty() ? 0 : static_cast<int64_t>(part->fields->size()) - 1;
  int64_t units = 0;
  ByteCellReader bytes;
  for (int32_t position = part->begin; position < part->end; ++position) {
    const RowView row = part->rowAt(position);
    units += tabs + (position > part->windowFirst ? 1 : 0);
    for (const int32_t field : *part->fields) {
      units += static_cast<int64_t>(textLength(row, field, &bytes));
    }
  }
  part->units = units;
}

// Writes the stretch; nothing of it reaches outEnd, which a text group near
// the stretch's end respects, so that two stretches can be written at once.
void writePart(const WindowPart& part) {
  char16_t* out = part.out;
  ByteCellReader bytes;
  for (int32_t position = part.begin; position < part.end; ++position) {
    const RowView row = part.rowAt(position);
    if (position > part.windowFirst) *out++ = u'\n';
    out = row.hasQuotedCells()
              ? putLine<unsigned char, true>(out, part.outEnd, row, *part.fields, &bytes)
          : row.hasByteText()
              ? putLine<unsigned char, false>(out, part.outEnd, row, *part.fields, &bytes)
              : putLine<char16_t, false>(out, part.outEnd, row, *part.fields, &bytes);
  }
}

// A helper thread's stretch: sized first, then, once the text exists and
// `out` is set, written. `write` says which.
struct HelperWindowPart {
  WindowPart part;
  bool write = false;
};

uint32_t helperWindowThread(void* argument) {
  auto* helper = static_cast<HelperWindowPart*>(argument);
  if (helper->write) {
    writePart(helper->part);
  } else {
    sizePart(&helper->part);
  }
  return 0;
}

// Runs each of the `count` helpers on a helper thread and `own` here; all
// done on return. A helper that gets no thread today runs here.
template <typename Own>
void runAll(HelperWindowPart* helpers, int32_t count, Own own) {
  std::optional<platform::HelperRun> runs[kMaxWindowHelpers];
  for (int32_t i = 0; i < count; ++i) runs[i].emplace(helperWindowThread, &helpers[i]);
  own();
  for (int32_t i = 0; i < count; ++i) {
    if (!runs[i]->started()) helperWindowThread(&helpers[i]);
    runs[i]->wait();
  }
}

}  // namespace

WideString writeRowText(const TableStore& table, const int32_t* rowNumbers, int32_t first,
                        int32_t last, const std::vector<int32_t>& fields, int32_t helperCap) {
  // A large window is sized and written in stretches at once, each by its
  // own thread; the stretches' texts meet without overlap.
  const int32_t rows = last - first + 1;
  const int32_t helpers =
      platform::helperThreadsFor(rows, kRowsPerHelper, kMaxWindowHelpers, helperCap);
  if (helpers > 0) {
    const int32_t stretch = rows / (helpers + 1);
    WindowPart front{&table, rowNumbers, &fields, first, first, first + stretch};
    HelperWindowPart back[kMaxWindowHelpers];
    for (int32_t i = 0; i < helpers; ++i) {
      const int32_t begin = first + stretch * (i + 1);
      const int32_t end = i + 1 == helpers ? last + 1 : begin + stretch;
      back[i].part = WindowPart{&table, rowNumbers, &fields, first, begin, end};
    }
    runAll(back, helpers, [&] { sizePart(&front); });
    int64_t units = front.units;
    for (int32_t i = 0; i < helpers; ++i) units += back[i].part.units;
    if (units <= kLongestText) {
      WideString text;
      text.resizeForOverwrite(checkedTextLength(units));
      front.out = text.mutableBuffer();
      front.outEnd = front.out + front.units;
      char16_t* out = front.out + front.units;
      for (int32_t i = 0; i < helpers; ++i) {
        back[i].part.out = out;
        back[i].part.outEnd = out + back[i].part.units;
        out += back[i].part.units;
        back[i].write = true;
      }
      runAll(back, helpers, [&] { writePart(front); });
      return text;
    }
    // Longer than a text can be: cut row by row below.
  }

  auto rowAt = [&](int32_t position) {
    return table.row(rowNumbers != nullptr ? rowNumbers[position] : position);
  };
  const int64_t tabs = fields.empty() ? 0 : static_cast<int64_t>(fields.size()) - 1;
  int64_t units = 0;
  int32_t end = first;  // one past the last position written
  ByteCellReader bytes;
  for (; end <= last; ++end) {
    const RowView row = rowAt(end);
    int64_t line = tabs + (end > first ? 1 : 0);
    for (const int32_t field : fields) {
      line += static_cast<int64_t>(textLength(row, field, &bytes));
    }
    if (units + line > kLongestText) break;
    units += line;
  }

  WideString text;
  text.resizeForOverwrite(checkedTextLength(units));
  WindowPart whole{&table, rowNumbers, &fields, first, first, end};
  whole.out = text.mutableBuffer();
  whole.outEnd = whole.out + text.length();
  writePart(whole);
  return text;
}

WideString writeCellText(RowView row, int32_t field) {
  WideString text;
  if (row.hasByteText()) {
    ByteCellReader bytes;
    const ByteCell cell = bytes.cell(row, field);
    if (cell.size == 0) return text;
    text.resizeForOverwrite(static_cast<int32_t>(cell.size));
    put(text.mutableBuffer(), cell, text.mutableBuffer() + text.length());
  } else {
    const UnitCell cell = row.unitCell(field);
    if (cell.size == 0) return text;
    text.resizeForOverwrite(static_cast<int32_t>(cell.size));
    put(text.mutableBuffer(), cell);
  }
  return text;
}

WideString writeHeaderText(const TableStore& table) {
  int64_t units = table.fieldCount() > 0 ? table.fieldCount() - 1 : 0;
  for (const WideString& name : table.header()) units += name.length();
  WideString text;
  text.resizeForOverwrite(checkedTextLength(units));
  char16_t* out = text.mutableBuffer();
  for (int32_t i = 0; i < table.fieldCount(); ++i) {
    if (i > 0) *out++ = u'\t';
    out = put(out, std::u16string_view(table.fieldName(i).buffer(), table.fieldName(i).length()));
  }
  return text;
}

}  // namespace tabulo
