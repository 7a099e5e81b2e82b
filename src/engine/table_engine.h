// TableEngine: the search engine of one instance alias.
//
// It holds one table loaded from a tab-delimited text file, the criteria
// added since the last reset, the result set of the last find, and the row
// limit that sizes a window when the caller names no count. Every operation
// takes and returns the texts and integer codes of the commands that expose
// it: 0 for success, 2 an unknown field, 3 a bad match type, 4 a bad window,
// 5 a file that cannot be opened.
//
// Lifecycle: the engine is empty (no fields, no rows) or holds the table of
// the last load that opened its file. load and unload drop the criteria and
// the result set; reset drops them too but keeps the table. The row limit
// (100 at first, at least 1) lasts as long as the engine.
//
// Thread safety: none, and no lock. Callers must not enter one engine from
// two threads at once; different engines share nothing. load and find may
// be asked to stop early from another thread through the flag they take.
#ifndef TABULO_ENGINE_TABLE_ENGINE_H_
#define TABULO_ENGINE_TABLE_ENGINE_H_

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/criterion.h"
#include "engine/number_columns.h"
#include "engine/split_text.h"
#include "engine/table_loader.h"
#include "engine/table_store.h"
#include "foundation/wide_string.h"

namespace tabulo {

class TableEngine {
 public:
  static constexpr int32_t kDefaultRowLimit = 100;

  TableEngine() = default;
  TableEngine(const TableEngine&) = delete;
  TableEngine& operator=(const TableEngine&) = delete;

  // --- Table -------------------------------------------------------------

  // Replaces the content by the table in the file at `path` (used as given;
  // relative to the current directory). Returns 0, or 5 when the file cannot
  // be opened, which leaves the engine empty. Any content loads. When
  // *stopRequested becomes true during the read, the engine is left empty
  // and the result is 0.
  int32_t load(const WideString& path, const std::atomic<bool>* stopRequested = nullptr);
  // Drops the table, the criteria and the result set; keeps the row limit.
  void unload();
  // How many helper threads parse the loads (1 to 8), scan the finds and
  // write the windows (up to 3 each) from now on, whatever the processors;
  // 0, as at the start, lets the processors and the table's size decide.
  // For tests, which hold every count on any machine.
  void setHelperThreads(size_t helpers) { helperThreads_ = helpers; }

  int32_t fieldCount() const { return table_.fieldCount(); }
  // The header entry at `index`; empty when there is none.
  WideString fieldNameAt(int32_t index) const;
  int32_t rowCount() const { return table_.rowCount(); }
  // The text of one field of one row; empty when the row has no such field.
  // REQUIRES: 0 <= row < rowCount().
  WideString cellText(int32_t row, int32_t field) const;

  // --- Criteria ----------------------------------------------------------

  // Adds an Exact or Partial criterion. Returns 0, 2 when no header entry
  // equals the trimmed field name regardless of case (the first equal one
  // is used), or 3 when the match type is neither Exact nor Partial.
  int32_t addPattern(const WideString& fieldName, const WideString& pattern,
                     const WideString& matchType, const WideString& exclusive);
  // Adds a TXTRange or NUMRange criterion; codes as addPattern.
  int32_t addRange(const WideString& fieldName, const WideString& lowValue,
                   const WideString& highValue, const WideString& matchType,
                   const WideString& exclusive);
  // Drops every criterion and empties the result set. Returns 0.
  int32_t reset();
  // Whether the row satisfies the criteria: all exclusive ones and, when
  // there are any, one of the non-exclusive ones. REQUIRES a valid row.
  bool rowAccepted(int32_t row) const;

  const std::vector<Criterion>& exclusiveCriteria() const { return exclusiveCriteria_; }
  const std::vector<Criterion>& nonExclusiveCriteria() const { return nonExclusiveCriteria_; }

  // --- Search and output -------------------------------------------------

  // Replaces the result set by the ascending numbers of the accepted rows.
  // Returns 0. When *stopRequested becomes true during the search, the
  // result set is left empty.
  int32_t find(const std::atomic<bool>* stopRequested = nullptr);
  int32_t found() const { return static_cast<int32_t>(resultSet_.size()); }
  const std::vector<int32_t>& resultSet() const { return resultSet_; }
  // The bytes of the number columns that finds keep (number_columns.h).
  size_t numberColumnsHeld() const { return numberColumns_.bytesHeld(); }
  // The sizes in decimal, and the header joined by TAB.
  WideString foundText() const;
  WideString rowCountText() const;
  WideString fieldsText() const;

  // Sets the row limit to the number read from the text, at least 1.
  // Returns 0.
  int32_t maxRows(const WideString& number);
  int32_t rowLimit() const { return rowLimit_; }

  // A window of the result set (results) or of the table (browse) as row
  // text. `start` and `count` are read as integers; an empty count means the
  // row limit; `fieldList` selects the fields (empty: all). Returns 4, with
  // *text untouched, for a start below 0 or a count below 1; otherwise 0
  // with *text set (empty for a window that begins past the end).
  int32_t results(const WideString& start, const WideString& count,
                  const WideString& fieldList, WideString* text) const;
  int32_t browse(const WideString& start, const WideString& count,
                 const WideString& fieldList, WideString* text) const;

 private:
  // The index of the first header entry equal to the trimmed name, or -1.
  int32_t findField(const WideString& fieldName) const;
  void addCriterion(Criterion criterion, const WideString& exclusive);
  // What unload and load drop besides the table.
  void dropCriteriaAndResults();
  // results and browse; rowNumbers null means the raw table.
  int32_t window(const WideString& start, const WideString& count, const WideString& fieldList,
                 const int32_t* rowNumbers, int32_t total, WideString* text) const;

  TableStore table_;
  // The batches' storage, kept from one load to the next; freed by unload.
  LoadMemory loadMemory_;
  size_t helperThreads_ = 0;  // see setHelperThreads
  // Numbers of NUMRange fields read once (number_columns.h); they go with
  // the table whenever it changes.
  NumberColumns numberColumns_;
  std::vector<Criterion> exclusiveCriteria_;     // in the order added
  std::vector<Criterion> nonExclusiveCriteria_;  // in the order added
  std::vector<int32_t> resultSet_;               // ascending valid row numbers
  int32_t rowLimit_ = kDefaultRowLimit;          // at least 1
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_TABLE_ENGINE_H_
