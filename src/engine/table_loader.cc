#include "engine/table_loader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/line_batches.h"
#include "engine/row_parser.h"
#include "platform/sync.h"
#include "platform/helper_threads.h"

namespace tabulo {
namespace {

using RowList = std::vector<const unsigned char*>;

constexpr size_t kBatchBytes = size_t{1} << 20;

// The arena chunk size for a file of `fileBytes`: each of the two arenas
// takes about half the rows, and a row of bytes takes a little more than
// its line (a head and two bytes per cell, less the TABs and the line end),
// so one chunk usually holds an arena's share; rows of UTF-16 take two.
uint64_t arenaShareFor(uint64_t fileBytes) {
  return fileBytes / 8 * 5;  // half the file, plus a quarter of that
}

size_t chunkBytesFor(uint64_t fileBytes) {
  const uint64_t share = arenaShareFor(fileBytes);
  return share > RowArena::kMaxChunkBytes ? RowArena::kMaxChunkBytes : static_cast<size_t>(share);
}

// The number of rows a file of `fileBytes` probably holds, judged from a
// first batch of `sampleBytes` that held `sampleRows`, with a tenth to spare.
size_t estimatedRows(uint64_t fileBytes, size_t sampleBytes, size_t sampleRows) {
  if (sampleBytes == 0 || sampleRows == 0) return 0;
  const double rows = static_cast<double>(fileBytes) / static_cast<double>(sampleBytes) *
                      static_cast<double>(sampleRows) * 1.1;
  // Every row takes at least its line end, and row numbers are 32-bit.
  const double limit = std::min(static_cast<double>(fileBytes),
                                static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<size_t>(rows < limit ? rows : limit);
}

bool stopping(const std::atomic<bool>* stopRequested) {
  return stopRequested != nullptr && stopRequested->load(std::memory_order_relaxed);
}

// The helper thread's side of the load. The two semaphores hand the batch
// back and forth: the loading thread owns batch and rows until it releases
// ready; the helper owns them from then until it releases done.
struct HelperParse {
  HelperParse(RowArena* arena, const LineDecoding* decoding, uint64_t maxLineLength)
      : parser(arena, decoding, maxLineLength) {}

  RowParser parser;
  LineBatch batch;
  RowList rows;
  bool quit = false;  // written before ready is released
  std::exception_ptr error;  // written before done is released
  platform::Semaphore ready{0, 1};
  platform::Semaphore done{0, 1};
};

uint32_t helperParseThread(void* argument) {
  auto* helper = static_cast<HelperParse*>(argument);
  for (;;) {
    helper->ready.wait();
    if (helper->quit) return 0;
    // Nothing may escape a thread: an error (memory running out) travels
    // back to the loading thread, which raises it after the hand-over.
    try {
      helper->rows.clear();
      helper->parser.parseRows(&helper->batch, &helper->rows);
    } catch (...) {
      helper->error = std::current_exception();
    }
    helper->done.release();
  }
}

// Starts the helper's parsing run (on a thread of platform::HelperRun) and
// ends it when the scope ends, so that it never outlives the load, also when
// the load is left early.
class ParseRun {
 public:
  explicit ParseRun(HelperParse* helper)
      : helper_(helper), run_(helperParseThread, helper) {}
  ~ParseRun() {
    if (!run_.started()) return;
    helper_->quit = true;
    helper_->ready.release();
    run_.wait();
  }
  ParseRun(const ParseRun&) = delete;
  ParseRun& operator=(const ParseRun&) = delete;

  bool running() const { return run_.started(); }

 private:
  HelperParse* helper_;
  platform::HelperRun run_;
};

}  // namespace

bool readTable(platform::ReadFile* file, TableStore* store,
               const std::atomic<bool>* stopRequested, const LoadLimits& limits) {
  const auto appendRows = [&](const RowList& rows) {
    if (static_cast<uint64_t>(store->rowsHeld()) + rows.size() > limits.maxRows) {
      throw std::length_error("the table file has more rows than a table can count");
    }
    store->appendRows(rows);
  };
  BatchReader reader(file, kBatchBytes, stopRequested);
  LineDecoding decoding = LineDecoding::forForm(reader.form());
  decoding.maxConverterInput = limits.maxConverterInput;
  // Rows take about as many bytes as a narrow file's lines, whatever the
  // file's form: a UTF-16 file is sized by its units.
  const uint64_t fileBytes = file->sizeHint();
  const uint64_t textBytes = reader.form() == TextForm::kUtf16 ? fileBytes / 2 : fileBytes;
  const size_t chunkBytes = chunkBytesFor(textBytes);
  RowParser parser(store->addArena(chunkBytes), &decoding, limits.maxLineLength);
  LineBatch own;
  RowList ownRows;

  // The first batch holds the header; an empty file has neither header nor
  // rows.
  if (!reader.next(&own)) return !stopping(stopRequested);
  store->setHeader(parser.parseHeader(&own));
  parser.parseRows(&own, &ownRows);
  store->reserveRows(estimatedRows(fileBytes, own.size(), ownRows.size()));
  appendRows(ownRows);

  HelperParse helper(store->addArena(chunkBytes), &decoding, limits.maxLineLength);
  if (!reader.next(&helper.batch)) return !stopping(stopRequested);

  // A table of more than one batch: from here on the helper parses every
  // other batch while this thread reads and parses the ones between.
  ParseRun run(&helper);
  if (!run.running()) {
    // No second thread today: parse everything here.
    do {
      ownRows.clear();
      parser.parseRows(&helper.batch, &ownRows);
      appendRows(ownRows);
      if (stopping(stopRequested)) return false;
    } while (reader.next(&helper.batch));
    return true;
  }
  for (;;) {
    helper.ready.release();
    const bool haveOwn = reader.next(&own);
    ownRows.clear();
    if (haveOwn) parser.parseRows(&own, &ownRows);
    helper.done.wait();
    if (helper.error) std::rethrow_exception(helper.error);
    appendRows(helper.rows);
    appendRows(ownRows);
    if (stopping(stopRequested)) return false;
    if (!haveOwn || !reader.next(&helper.batch)) return true;
  }
}

}  // namespace tabulo
