// Reading a table file into a TableStore.
//
// The first line becomes the header and every further line a row (see
// line_batches.h for what a line is, row_parser.h for how it is cut).
//
// A file of more than one batch (about 256 KiB) is parsed by several
// threads, each into an arena of its own: after the first batch, each
// thread claims the next block as soon as it is free and reads it itself,
// at fixed offsets (block_claims.h, block_reads.h), up to fourteen helpers
// (as the processors allow) and the calling thread, which also stores the
// parsed blocks in file order. Where that reading gives up (a Ctrl-Z, or a quote that
// broke the parity of a file's quotes), the file is read again in turn:
// the calling thread reads every batch, one to four helper threads parse
// them, and with one or two helpers the calling thread parses one itself
// while every helper has its hands full. The rows of the batches are
// appended in file order. The helpers are joined before readTable returns,
// whatever happens: no thread of the load outlives it.
#ifndef TABULO_ENGINE_TABLE_LOADER_H_
#define TABULO_ENGINE_TABLE_LOADER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/line_batches.h"
#include "engine/row_parser.h"
#include "engine/table_store.h"
#include "platform/code_page.h"
#include "platform/file.h"

namespace tabulo {

// What one table may hold: a line no longer than a row can hold, no more
// rows than a row number (and rowCount) can count, and no line that takes
// the converter longer than one conversion can take.
struct LoadLimits {
  static constexpr size_t kBatchBytes = size_t{256} << 10;
  uint64_t maxLineLength = RowParser::kMaxLineLength;  // bytes or units
  uint64_t maxRows = INT32_MAX;
  uint64_t maxConverterInput = platform::maxConversionInput();  // bytes
  // The bytes of one read, and so about the size of one batch (tests make
  // it small, so that a small file takes many). A batch is read, then cut
  // into lines and cells while its bytes are still in the processor's
  // second-level cache: measured on the 1M-row table, 256 KiB loaded about
  // a fifth faster than 1 MiB, and 64 or 128 KiB no faster than 256.
  size_t batchBytes = kBatchBytes;
};

// The storage of a load's batches (BatchMemory), kept by the owner of a
// table from one load to the next: one for the loading thread and one for
// each slot of the helpers' rings (up to fourteen helpers of three slots).
// After loads of ordinary lines it holds about a quarter megabyte for each
// slot a load of a table of more than one batch used (two or three a
// helper); a batch that a long line grew past four batches' elements is
// freed instead. Thread safety: none; one load at a time uses it.
struct LoadMemory {
  static constexpr size_t kBatches = 43;
  BatchMemory batches[kBatches];
};

// What a load did, for tests and measurements.
struct LoadReport {
  int readings = 0;  // readings of the file from its first byte
  bool lastInBlocks = false;  // the last reading read in blocks (block_reads.h)
  bool guessed = false;       // ... guessing the parities at their starts
  int blocksReadAgain = 0;  // blocks of the last reading cut on a wrong guess
};

// How files without a mark read with the narrow charset in use now: as
// UTF-8 when well-formed (line_batches.h), unless that charset is UTF-8.
UnmarkedText unmarkedTextNow();

// Reads the whole of the open `file` into `store`, which must be empty.
// A file without a mark read as UTF-8 that turns out not to be well-formed
// is read again from its first byte in the charset (`unmarked`).
// Returns false when *stopRequested became true on the way; the store then
// holds a partial table, which the caller discards. Any content loads that
// stays within `limits`; beyond them the load throws std::length_error, as
// it throws std::bad_alloc when memory runs out and std::runtime_error when
// the file cannot be read to its end. After a throw the store holds a
// partial table too, which the caller discards: a table is never stored cut
// short. `memory`, when given, lends the batches their storage and takes
// it back when the load ends, however it ends. `parseHelpers` (at most
// fourteen) sets how many helper threads parse, whatever the processors; with
// 0 the processors and the file's size decide. `report`, when given, says
// how the file was read.
bool readTable(platform::ReadFile* file, TableStore* store,
               const std::atomic<bool>* stopRequested = nullptr,
               const LoadLimits& limits = LoadLimits(),
               UnmarkedText unmarked = unmarkedTextNow(), LoadMemory* memory = nullptr,
               size_t parseHelpers = 0, LoadReport* report = nullptr);

}  // namespace tabulo

#endif  // TABULO_ENGINE_TABLE_LOADER_H_
