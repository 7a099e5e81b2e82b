#include "engine/row_scan.h"

#include <exception>
#include <optional>

#include "platform/helper_threads.h"

namespace tabulo {
namespace {

// Below this many rows a second thread costs more than it saves, and each
// further helper needs as many rows more.
constexpr int32_t kRowsPerHelper = 65536;
// The most helpers a scan takes, when the processors allow (measured on the
// 1M-row table: one helper more than halves the find; three more take
// about another third off, and the scan then runs at about the speed of
// one pass over the table's bytes).
constexpr int32_t kMaxScanHelpers = 3;
// The rows of one piece of work; the stop flag is looked at between pieces.
constexpr int32_t kRowsPerPiece = 16384;
// How far ahead of the row under test the scan fetches rows (measured: 8 to
// 16 rows, a few kilobytes, works best).
constexpr int32_t kPrefetchRows = 16;
// How far ahead a scan that skips rows fetches the entries of the list of
// rows, whose addresses prefetchRow reads.
constexpr int32_t kPrefetchEntries = 48;

// The table cut into pieces of kRowsPerPiece rows that the scanning threads
// take in turn, so that a thread that runs slower (a busy core, farther
// memory) takes fewer pieces instead of holding the other up. Each piece's
// accepted rows go into its own list; joined in piece order they are the
// rows of one ascending pass.
struct SharedScan {
  const TableStore* table;
  const RowFilter* filter;
  const NumberColumns* columns;  // filled piece by piece; may be null
  const std::atomic<bool>* stopRequested;
  int32_t rows;
  std::atomic<int32_t> nextPiece{0};
  std::atomic<bool> stopped{false};
  std::vector<std::vector<int32_t>> accepted;  // per piece; each written by the thread that took it
};

// The rows [begin, end) of a filter with exclusive column tests: those
// first, over the columns alone, then the cells of only the rows that
// passed, fetched ahead among those rows.
void scanThroughColumns(const TableStore& table, const RowFilter& filter, int32_t begin,
                        int32_t end, std::vector<int32_t>* accepted, int32_t* candidates) {
  int32_t count = 0;
  for (int32_t row = begin; row < end; ++row) {
    candidates[count] = row;
    count += filter.requiredColumnsAccept(row) ? 1 : 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (count - i > kPrefetchEntries) table.prefetchRowEntry(candidates[i + kPrefetchEntries]);
    if (count - i > kPrefetchRows) table.prefetchRow(candidates[i + kPrefetchRows]);
    const int32_t row = candidates[i];
    if (filter.acceptsCells(row, table.row(row))) accepted->push_back(row);
  }
}

// Takes pieces until none are left or a stop is asked for.
void scanPieces(SharedScan* scan) {
  const TableStore& table = *scan->table;
  const RowFilter& filter = *scan->filter;
  std::vector<int32_t> candidates;  // scanThroughColumns' rows
  if (filter.hasRequiredColumnTests()) candidates.resize(kRowsPerPiece);
  const int32_t pieces = static_cast<int32_t>(scan->accepted.size());
  for (;;) {
    if (scan->stopRequested != nullptr && scan->stopRequested->load(std::memory_order_relaxed)) {
      scan->stopped.store(true, std::memory_order_relaxed);
      return;
    }
    const int32_t piece = scan->nextPiece.fetch_add(1, std::memory_order_relaxed);
    if (piece >= pieces) return;
    const int32_t begin = piece * kRowsPerPiece;
    const int32_t end = scan->rows - begin > kRowsPerPiece ? begin + kRowsPerPiece : scan->rows;
    std::vector<int32_t>& accepted = scan->accepted[piece];
    if (scan->columns != nullptr) scan->columns->fillRows(table, begin, end);
    if (filter.hasRequiredColumnTests()) {
      scanThroughColumns(table, filter, begin, end, &accepted, candidates.data());
      continue;
    }
    for (int32_t row = begin; row < end; ++row) {
      // As a difference: row + kPrefetchRows may pass INT32_MAX.
      if (end - row > kPrefetchRows) table.prefetchRow(row + kPrefetchRows);
      if (filter.accepts(row, table.row(row))) accepted.push_back(row);
    }
  }
}

// The helper thread's part, and what stopped it if anything: nothing may
// escape a thread, so an error travels back to the caller.
struct HelperPart {
  SharedScan* scan = nullptr;
  std::exception_ptr error;
};

uint32_t scanPiecesThread(void* argument) {
  auto* part = static_cast<HelperPart*>(argument);
  try {
    scanPieces(part->scan);
  } catch (...) {
    part->error = std::current_exception();
    // The other thread takes the pieces that are left; a piece this thread
    // had taken is lost, and the error is rethrown in any case.
  }
  return 0;
}

}  // namespace

bool collectAcceptedRows(const TableStore& table, const RowFilter& filter,
                         const std::atomic<bool>* stopRequested, std::vector<int32_t>* accepted,
                         const NumberColumns* columns, int32_t helpers) {
  accepted->clear();
  if (stopRequested != nullptr && stopRequested->load(std::memory_order_relaxed)) return false;
  const int32_t rows = table.rowCount();
  if (filter.acceptsNone()) return true;
  if (filter.acceptsAll()) {
    accepted->resize(rows);
    for (int32_t row = 0; row < rows; ++row) (*accepted)[row] = row;
    return true;
  }

  SharedScan scan{&table, &filter, columns, stopRequested, rows, {0}, {false}, {}};
  scan.accepted.resize(static_cast<size_t>((int64_t{rows} + kRowsPerPiece - 1) / kRowsPerPiece));
  const int32_t helperCount =
      platform::helperThreadsFor(rows, kRowsPerHelper, kMaxScanHelpers, helpers);
  HelperPart helperParts[kMaxScanHelpers];
  {
    // The runs are waited for when the scope is left, also by an exception,
    // so no helper outlives the scan it writes. Without a helper thread
    // today, this one takes every piece.
    std::optional<platform::HelperRun> runs[kMaxScanHelpers];
    for (int32_t h = 0; h < helperCount; ++h) {
      helperParts[h].scan = &scan;
      runs[h].emplace(scanPiecesThread, &helperParts[h]);
    }
    scanPieces(&scan);
  }
  for (const HelperPart& part : helperParts) {
    if (part.error) std::rethrow_exception(part.error);
  }
  if (scan.stopped.load(std::memory_order_relaxed)) return false;

  size_t total = 0;
  for (const std::vector<int32_t>& piece : scan.accepted) total += piece.size();
  accepted->reserve(total);
  for (const std::vector<int32_t>& piece : scan.accepted) {
    accepted->insert(accepted->end(), piece.begin(), piece.end());
  }
  return true;
}

}  // namespace tabulo
