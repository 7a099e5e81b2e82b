#include "engine/row_scan.h"

#include "platform/thread.h"

namespace tabulo {
namespace {

// Below this many rows a second thread costs more than it saves.
constexpr int32_t kRowsForTwoThreads = 65536;
// How many rows go by between two looks at the stop flag.
constexpr int32_t kRowsBetweenStopChecks = 16384;
// How far ahead of the row under test the scan fetches rows (measured: 8 to
// 16 rows, a few kilobytes, works best).
constexpr int32_t kPrefetchRows = 16;

struct ScanPart {
  const TableStore* table;
  const RowFilter* filter;
  const std::atomic<bool>* stopRequested;
  int32_t begin;
  int32_t end;
  std::vector<int32_t> accepted;
  bool stopped = false;
};

void scanPart(ScanPart* part) {
  const TableStore& table = *part->table;
  const RowFilter& filter = *part->filter;
  for (int32_t row = part->begin; row < part->end;) {
    if (part->stopRequested != nullptr && part->stopRequested->load(std::memory_order_relaxed)) {
      part->stopped = true;
      return;
    }
    const int32_t stop = part->end - row > kRowsBetweenStopChecks ? row + kRowsBetweenStopChecks
                                                                 : part->end;
    for (; row < stop; ++row) {
      if (row + kPrefetchRows < part->end) table.prefetchRow(row + kPrefetchRows);
      if (filter.accepts(table.row(row))) part->accepted.push_back(row);
    }
  }
}

uint32_t scanPartThread(void* argument) {
  scanPart(static_cast<ScanPart*>(argument));
  return 0;
}

}  // namespace

bool collectAcceptedRows(const TableStore& table, const RowFilter& filter,
                         const std::atomic<bool>* stopRequested, std::vector<int32_t>* accepted) {
  accepted->clear();
  if (stopRequested != nullptr && stopRequested->load(std::memory_order_relaxed)) return false;
  const int32_t rows = table.rowCount();
  if (filter.acceptsNone()) return true;
  if (filter.acceptsAll()) {
    accepted->resize(rows);
    for (int32_t row = 0; row < rows; ++row) (*accepted)[row] = row;
    return true;
  }

  ScanPart first{&table, &filter, stopRequested, 0, rows, {}};
  ScanPart second{&table, &filter, stopRequested, rows, rows, {}};
  platform::ThreadHandle* helper = nullptr;
  if (rows >= kRowsForTwoThreads) {
    second.begin = first.end = rows / 2;
    helper = platform::createSuspendedThread(scanPartThread, &second, nullptr);
    if (helper != nullptr) {
      platform::resumeThread(helper);
    } else {
      first.end = rows;  // no second thread today: one pass does it all
    }
  }
  scanPart(&first);
  if (helper != nullptr) platform::joinThread(helper);

  if (first.stopped || (helper != nullptr && second.stopped)) return false;
  *accepted = std::move(first.accepted);
  if (helper != nullptr) {
    accepted->insert(accepted->end(), second.accepted.begin(), second.accepted.end());
  }
  return true;
}

}  // namespace tabulo
