/*
 * Carries out the commands on one loaded table: a load fills the store, the add calls collect
 * criteria, a find turns those into ascending row numbers, and a window writes a slice of rows as
 * text. Criteria name their field by index, and results name rows by number, so both hold only for
 * the table they were made against and are dropped whenever it is replaced. Adding a criterion
 * leaves the last results standing until the next find. Failures the caller can cause come back as
 * integer codes, while exceptions pass through after the state they touched has been emptied.
 */
#include "engine/table_engine.h"

#include <optional>

#include "engine/row_filter.h"
#include "engine/row_scan.h"
#include "engine/row_text.h"
#include "engine/table_loader.h"
#include "foundation/text_rules.h"
#include "platform/file.h"

namespace tabulo {
namespace {

constexpr int32_t kCodeNoSuchField = 2;
constexpr int32_t kCodeBadMatchType = 3;
constexpr int32_t kCodeBadWindow = 4;
constexpr int32_t kCodeCannotOpen = 5;

// Text without digits reads as 0 and values beyond 32 bits clamp, so callers check only the range
// of the result, never whether the text was a number.
int32_t readIntegerText(const WideString& text) {
  return readInteger(text.buffer(), static_cast<size_t>(text.length()));
}

WideString decimalText(int32_t value) {
  WideString text;
  text.format(u"%d", {value});
  return text;
}

}  // namespace

int32_t TableEngine::load(const WideString& path, const std::atomic<bool>* stopRequested) {
  // The criteria and results go first: nothing may point into the rows
  // below once they start to go. The table before goes now; its memory
  // serves the new one where it fits, and what is left of it is given back
  // when the load ends, however.
  dropCriteriaAndResults();
  // This runs before the file is opened, so a path that cannot be opened still costs the old
  // table, and the guard below then releases its chunks.
  table_.clearKeepingChunks();
  struct SparesReleased {
    TableStore* table;
    ~SparesReleased() { table->releaseSpares(); }
  } sparesReleased{&table_};
  platform::ReadFile file;
  if (!file.open(path.buffer(), static_cast<size_t>(path.length()))) return kCodeCannotOpen;
  try {
    // A false result means the reading was stopped. Rows stored up to then are dropped, and the
    // load still reports 0, so callers cannot tell a stop from an empty file by the code.
    if (!readTable(&file, &table_, stopRequested, LoadLimits(), unmarkedTextNow(), &loadMemory_,
                   helperThreads_)) {
      table_.clear();
    }
  } catch (...) {
    // Memory ran out: the engine is left empty, never half loaded.
    table_.clear();
    throw;
  }
  return 0;
}

void TableEngine::unload() {
  table_.clear();
  // Assigning a fresh object lets go of the batch storage that successive loads otherwise reuse.
  loadMemory_ = LoadMemory();
  dropCriteriaAndResults();
}

void TableEngine::dropCriteriaAndResults() {
  numberColumns_.clear();  // read from the table that goes
  exclusiveCriteria_.clear();
  nonExclusiveCriteria_.clear();
  resultSet_.clear();
  // clear() alone keeps the vector's capacity; this asks for the memory back, which reset() does
  // not do.
  resultSet_.shrink_to_fit();
}

WideString TableEngine::fieldNameAt(int32_t index) const {
  if (index < 0 || index >= table_.fieldCount()) return WideString();
  return table_.fieldName(index);
}

WideString TableEngine::cellText(int32_t row, int32_t field) const {
  return writeCellText(table_.row(row), field);
}

// Compares a trimmed copy with the header entries from left to right, so of two equal names the
// lower index wins.
int32_t TableEngine::findField(const WideString& fieldName) const {
  WideString name(fieldName);
  name.trim();
  for (int32_t i = 0; i < table_.fieldCount(); ++i) {
    if (table_.fieldName(i).compareNoCase(name) == 0) return i;
  }
  return -1;
}

void TableEngine::addCriterion(Criterion criterion, const WideString& exclusive) {
  if (isExclusiveText(exclusive)) {
    exclusiveCriteria_.push_back(std::move(criterion));
  } else {
    nonExclusiveCriteria_.push_back(std::move(criterion));
  }
}

int32_t TableEngine::addPattern(const WideString& fieldName, const WideString& pattern,
                                const WideString& matchType, const WideString& exclusive) {
  // The field is looked up before the match type, so when both are wrong the caller gets 2, not 3.
  // Nothing is added on either failure.
  const int32_t field = findField(fieldName);
  if (field < 0) return kCodeNoSuchField;
  const std::optional<MatchType> type = patternMatchType(matchType);
  if (!type) return kCodeBadMatchType;
  addCriterion(makePatternCriterion(field, pattern, *type), exclusive);
  return 0;
}

int32_t TableEngine::addRange(const WideString& fieldName, const WideString& lowValue,
                              const WideString& highValue, const WideString& matchType,
                              const WideString& exclusive) {
  const int32_t field = findField(fieldName);
  if (field < 0) return kCodeNoSuchField;
  const std::optional<MatchType> type = rangeMatchType(matchType);
  if (!type) return kCodeBadMatchType;
  addCriterion(makeRangeCriterion(field, lowValue, highValue, *type), exclusive);
  return 0;
}

// The number columns stay, because they depend on the table alone and the next find can use them
// again.
int32_t TableEngine::reset() {
  exclusiveCriteria_.clear();
  nonExclusiveCriteria_.clear();
  resultSet_.clear();
  return 0;
}

bool TableEngine::rowAccepted(int32_t row) const {
  for (const Criterion& criterion : exclusiveCriteria_) {
    if (!criterionMatches(criterion, cellText(row, criterion.fieldIndex))) return false;
  }
  // Without this test, a search with only exclusive criteria would fall through to the final false
  // and reject every row.
  if (nonExclusiveCriteria_.empty()) return true;
  for (const Criterion& criterion : nonExclusiveCriteria_) {
    if (criterionMatches(criterion, cellText(row, criterion.fieldIndex))) return true;
  }
  return false;
}

int32_t TableEngine::find(const std::atomic<bool>* stopRequested) {
  const bool cutAtZero = table_.containsZeroUnit();
  // Number columns only for a search that reads rows at all: the scan
  // fills the new ones as it goes.
  const RowFilter plain(exclusiveCriteria_, nonExclusiveCriteria_, cutAtZero);
  // When the criteria alone settle the answer for all rows, no cell needs reading, so no column is
  // prepared and the matching finishScan calls are skipped too.
  const bool scans = !plain.acceptsNone() && !plain.acceptsAll();
  if (scans) {
    numberColumns_.prepareScan(
        table_, RowFilter::numberRangeFields(exclusiveCriteria_, nonExclusiveCriteria_),
        cutAtZero);
  }
  bool complete = false;
  try {
    // Built again, now with the number columns, and only after prepareScan has set them up for
    // this search.
    const RowFilter filter(exclusiveCriteria_, nonExclusiveCriteria_, cutAtZero,
                           &numberColumns_);
    complete = collectAcceptedRows(table_, filter, stopRequested, &resultSet_,
                                   scans ? &numberColumns_ : nullptr,
                                   static_cast<int32_t>(helperThreads_));
  } catch (...) {
    // Each prepareScan is paired with one finishScan, also on an exception; false marks the
    // columns being filled as incomplete.
    if (scans) numberColumns_.finishScan(false);
    resultSet_.clear();
    throw;
  }
  if (scans) numberColumns_.finishScan(complete);
  return 0;
}

WideString TableEngine::foundText() const { return decimalText(found()); }

WideString TableEngine::rowCountText() const { return decimalText(rowCount()); }

WideString TableEngine::fieldsText() const { return writeHeaderText(table_); }

int32_t TableEngine::maxRows(const WideString& number) {
  const int32_t limit = readIntegerText(number);
  // Zero, negative and unreadable numbers all become 1, which keeps the default window size valid
  // for window().
  rowLimit_ = limit < 1 ? 1 : limit;
  return 0;
}

int32_t TableEngine::results(const WideString& start, const WideString& count,
                             const WideString& fieldList, WideString* text) const {
  return window(start, count, fieldList, resultSet_.data(), found(), text);
}

int32_t TableEngine::browse(const WideString& start, const WideString& count,
                            const WideString& fieldList, WideString* text) const {
  return window(start, count, fieldList, nullptr, rowCount(), text);
}

// Rows first to last are inclusive positions, counted in rowNumbers or, when that is null, in the
// table itself. With start 3, count 10 and 5 rows, wanted is 12 and last becomes 4, so two rows
// are written.
int32_t TableEngine::window(const WideString& start, const WideString& count,
                            const WideString& fieldList, const int32_t* rowNumbers,
                            int32_t total, WideString* text) const {
  const int32_t first = readIntegerText(start);
  // Only a count of length zero means the row limit; a single blank reads as 0 and is refused
  // below.
  const int32_t size = count.length() == 0 ? rowLimit_ : readIntegerText(count);
  if (first < 0 || size < 1) return kCodeBadWindow;
  // With no rows, total - 1 is -1, so even start 0 ends here with an empty text.
  if (first > total - 1) {
    *text = WideString();
    return 0;
  }
  // In 64 bits: a start near the top of the range plus a large count must
  // not wrap around.
  const int64_t wanted = static_cast<int64_t>(first) + size - 1;
  const int32_t last = wanted < total - 1 ? static_cast<int32_t>(wanted) : total - 1;
  *text = writeRowText(table_, rowNumbers, first, last, selectFields(table_, fieldList),
                       static_cast<int32_t>(helperThreads_));
  return 0;
}

}  // namespace tabulo
