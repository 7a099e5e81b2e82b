#include "engine/row_scan.h"

#include <exception>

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
  std::exception_ptr error;  // what stopped the helper thread's part, if anything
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

// Nothing may escape a thread: the error travels back to the caller.
uint32_t scanPartThread(void* argument) {
  auto* part = static_cast<ScanPart*>(argument);
  try {
    scanPart(part);
  } catch (...) {
    part->error = std::current_exception();
  }
  return 0;
}

// Joins the helper when the scan is left, also by an exception, so that it
// never outlives the parts it writes.
class ScanHelper {
 public:
  ScanHelper() = default;
  ~ScanHelper() { join(); }
  ScanHelper(const ScanHelper&) = delete;
  ScanHelper& operator=(const ScanHelper&) = delete;
  void start(ScanPart* part) {
    thread_ = platform::createSuspendedThread(scanPartThread, part, nullptr);
    if (thread_ != nullptr) platform::resumeThread(thread_);
  }
  void join() {
    if (thread_ != nullptr) platform::joinThread(thread_);
    thread_ = nullptr;
  }
  bool started() const { return thread_ != nullptr; }

 private:
  platform::ThreadHandle* thread_ = nullptr;
};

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

  ScanPart first{&table, &filter, stopRequested, 0, rows, {}, false, nullptr};
  ScanPart second{&table, &filter, stopRequested, rows, rows, {}, false, nullptr};
  ScanHelper helper;
  bool twoThreads = false;
  if (rows >= kRowsForTwoThreads) {
    second.begin = first.end = rows / 2;
    helper.start(&second);
    twoThreads = helper.started();
    if (!twoThreads) first.end = rows;  // no second thread today: one pass does it all
  }
  scanPart(&first);
  helper.join();
  if (second.error) std::rethrow_exception(second.error);

  if (first.stopped || (twoThreads && second.stopped)) return false;
  *accepted = std::move(first.accepted);
  if (twoThreads) {
    accepted->insert(accepted->end(), second.accepted.begin(), second.accepted.end());
  }
  return true;
}

}  // namespace tabulo
