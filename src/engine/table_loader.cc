#include "engine/table_loader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/block_claims.h"
#include "engine/block_reads.h"
#include "engine/line_batches.h"
#include "engine/parse_helpers.h"
#include "engine/row_parser.h"
#include "engine/utf8_check.h"
#include "platform/thread.h"

namespace tabulo {
namespace {

// The bytes of one read and one batch as a load reads them
// (LoadLimits::batchBytes), for the helper count and the storage kept.
constexpr size_t kBatchBytes = LoadLimits::kBatchBytes;

// The arena chunk size for a file of `fileBytes` parsed into `arenas`
// arenas. The threads' shares of the rows vary with how fast each one
// parses, and an arena leaves the unused tail of its last chunk, so chunks
// are small: with two arenas a thirty-second of the table and a quarter of
// that, with more arenas a share as much smaller, at least
// RowArena::kMinChunkBytes; the tails of all the arenas together stay
// within about the same share of the table. Rows take a little more than
// their lines (a head and two bytes per cell, less the TABs and the line
// end; rows of UTF-16 take two bytes a unit). A reload reuses the chunks
// before as spares, which chunks of one size fit whichever arena takes them.
size_t chunkBytesFor(uint64_t fileBytes, size_t arenas) {
  const uint64_t share = fileBytes / 16 / arenas;
  const uint64_t part = share + share / 4;
  return part > RowArena::kMaxChunkBytes ? RowArena::kMaxChunkBytes : static_cast<size_t>(part);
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

// The slots of each helper's ring that a load uses, by the file
// (parse_helpers.h gives the measurements).
size_t helperSlotsFor(TextForm form, bool quotedCells) {
  return form == TextForm::kUtf16 || quotedCells ? 3 : 2;
}

// One helper more for each this many bytes of the file.
constexpr uint64_t kBytesPerExtraHelper = 16 * kBatchBytes;

// The most helpers of a load that reads in turn (a file that a reading in
// blocks gave up on: a Ctrl-Z, a quote that broke the parity). The loading
// thread reads every batch, which costs about a fifth of parsing one in a
// narrow file. Measured on the 1M-row UTF-8 table (wall ms, median of 6
// alternating runs, 15 processors), for at most 2 / 3 / 4 / 5 helpers:
// 29.5 / 24.5 / 20.0 / 17.7 (one helper: 40.1). Each helper keeps its
// batches between loads: from five on, the table took more than 1.3 times
// the file's bytes, when each arena still kept the huge page its last row
// ended in (RowArena::dropUnusedTail).
constexpr size_t kMostHelpersReadingInTurn = 4;
// The most helpers of a load that reads in blocks. Measured as above, at
// most 4 / 6 / 8 helpers: UTF-16 21.8 / 16.7 / 15.2, with quoted cells
// 30.4 / 22.9 / 18.9 (with one thread reading for the helpers, four took
// 35 and 37); the UTF-8 table with 8, 10.5 against 18.4 read in turn.
// Later, at most 8 / 12 / 14 helpers: UTF-8 12.3 / 10.1 / 9.6, UTF-16
// 13.6 / 11.4, with quoted cells 17.0 / 13.0 / 12.5. With the blocks
// claimed by their parsers, at most 12 / 14 (6 alternating rounds of 20
// loads): UTF-8 11.0 / 10.2, UTF-16 10.4 / 9.4, with quoted cells 13.4 /
// 12.2, at the same processor time; the quoted ratio of the benchmark
// 1.29 / 1.25. Fourteen take every processor of fifteen, as one fewer
// than the processors do on a smaller machine; each costs its batch and
// the used part of its arena's last huge page: 124.2 MB resident after
// the UTF-8 load with fourteen, 123.5 with twelve, 121.5 with eight.
constexpr size_t kMostHelpersReadingInBlocks = kMaxParseHelpers;

// The helpers one load may have: one fewer than the processors the loading
// thread may use, at most `most`, and fewer for a file too small to keep
// them busy. Where a thread costs much to start, no more than the helper
// threads that wait between runs.
size_t parseHelpersFor(int processors, uint64_t fileBytes, size_t most) {
  const int waiting = platform::standbyHelperThreads();
  if (waiting > 0 && most > static_cast<size_t>(waiting)) most = static_cast<size_t>(waiting);
  size_t helpers = processors > 2 ? static_cast<size_t>(processors - 1) : 1;
  const uint64_t bySize = 1 + fileBytes / kBytesPerExtraHelper;
  if (helpers > bySize) helpers = static_cast<size_t>(bySize);
  return helpers < most ? helpers : most;
}

// From this many helpers wanted on, the loading thread only reads: when
// every ring is full it waits for the oldest batch rather than parse one,
// which would hold the reading up for as long as the helpers take for
// several. Measured on the 1M-row UTF-8 table with four helpers: 24.0 ms a
// load before, 22.4 after, and a tenth less processor time; UTF-16 the same.
constexpr size_t kHelpersThatKeepTheReaderBusy = 3;

// A batch's storage, larger than this many elements after a long line, is
// freed when a load ends rather than kept for the next one.
constexpr size_t kKeptBatchLimit = 4 * kBatchBytes;
static_assert(LoadMemory::kBatches == 1 + kMaxParseHelpers * kHelperSlots,
              "a load's memory lends storage to the loading thread's batch and each helper slot");

// Lends `count` batches the storage kept in memory->batches[first, first +
// count) for as long as it lives, and takes it back after (when the helper
// has stopped: declare it before the ParseRun of those batches). Lends
// nothing when there is no memory.
class LentStorage {
 public:
  LentStorage(LoadMemory* memory, size_t first, LineBatch* const* batches, size_t count) noexcept
      : memory_(memory != nullptr ? memory->batches + first : nullptr), count_(count) {
    for (size_t i = 0; i < count_; ++i) {
      batches_[i] = batches[i];
      if (memory_ != nullptr) batches_[i]->borrow(&memory_[i]);
    }
  }
  ~LentStorage() {
    if (memory_ == nullptr) return;
    for (size_t i = 0; i < count_; ++i) batches_[i]->giveBack(&memory_[i], kKeptBatchLimit);
  }
  LentStorage(const LentStorage&) = delete;
  LentStorage& operator=(const LentStorage&) = delete;

 private:
  BatchMemory* memory_;  // the first batch's; null when nothing is lent
  LineBatch* batches_[LoadMemory::kBatches];
  size_t count_;
};

// Shares the rest of a load's batches between the helpers and this thread
// and stores their rows in file order. While a helper's ring has room,
// `fillSlot(h)` fills its next slot (pending->nextSlotOf(h)), which is then
// handed to it; while every ring is full, this thread waits for the oldest
// batch when `onlyCollects`, and otherwise `parseOwn(own)` parses the
// next batch into the own batch `own` here. Either returns false when no
// batch is left. Returns false at a stop.
template <typename FillSlot, typename ParseOwn>
bool shareBatches(PendingBatches* pending, bool onlyCollects,
                  const std::atomic<bool>* stopRequested, FillSlot fillSlot, ParseOwn parseOwn) {
  try {
    for (;;) {
      pending->collectReady();
      if (stopping(stopRequested)) return false;
      const size_t h = pending->helperWithRoom();
      if (h != PendingBatches::kNone) {
        if (!fillSlot(h)) break;
        pending->hand(h);
      } else if (onlyCollects) {
        pending->collectOne();
      } else {
        PendingBatches::OwnBatch* own = pending->ownBatch();
        if (!parseOwn(own)) break;
        pending->pushOwn();
      }
    }
  } catch (...) {
    // The batches before may fail first, and their error explains this
    // one: after a cut inside a quoted cell, every batch after it was cut
    // wrong, and reading it may have run out of memory. An error that a
    // collect raised is the first in file order already.
    if (!pending->raisedAnError()) pending->collectAll();
    throw;
  }
  pending->collectAll();
  return !stopping(stopRequested);
}

// Starts a parse run for each of the first `wanted` helpers, in order,
// until the system gives no more threads; returns how many run.
size_t startParseRuns(HelperParse* const* helpers, size_t wanted, std::optional<ParseRun>* runs) {
  size_t started = 0;
  while (started < wanted) {
    runs[started].emplace(helpers[started]);
    if (!runs[started]->running()) break;
    ++started;
  }
  return started;
}

// Ends the claims of blocks and every wait of the block reads when the
// scope ends: declared after the ParseRuns of a load, so that no helper
// claims a block or waits for one before it that nobody reads any more,
// and each returns to wait for its quit.
class EndAtExit {
 public:
  EndAtExit(BlockReads* blocks, BlockClaims* claims) : blocks_(blocks), claims_(claims) {}
  ~EndAtExit() {
    claims_->end();
    blocks_->abandon();
  }
  EndAtExit(const EndAtExit&) = delete;
  EndAtExit& operator=(const EndAtExit&) = delete;

 private:
  BlockReads* blocks_;
  BlockClaims* claims_;
};

// Pauses of the loading thread, which has no block to store and none left
// to claim, before it yields its processor at every look.
constexpr int kStoreSpinsBeforeYield = 2000;

// Blocks cut on a wrong guess that a load reads again before it gives up
// guessing: the file is then read again in turn. Each costs the rows of one
// block left unused in a helper's arena.
constexpr uint64_t kMostWrongGuesses = 8;
// And one more for each this many blocks: a guess goes wrong only where a
// block starts after a line end inside a quoted cell and before the next
// quote, a few elements of each such cell.
constexpr uint64_t kBlocksPerWrongGuess = 64;

// The rest of a file after its first batch, in the blocks that the threads
// which parse them read (block_reads.h): the helpers, and this
// thread itself while every ring is full, and for every block when no
// helper thread starts. `appendRows` stores rows in file order.
template <typename AppendRows>
bool readRestInBlocks(BlockReads* blocks, HelperParse* const* helpers, size_t helpersWanted,
                      RowParser* parser, LineBatch* own, const AppendRows& appendRows,
                      const std::atomic<bool>* stopRequested, int* wrongGuesses) {
  const uint64_t blockCount = blocks->blockCount();
  BlockClaims claims(blockCount, stopRequested);
  for (size_t h = 0; h < helpersWanted; ++h) {
    helpers[h]->blocks = blocks;
    helpers[h]->claims = &claims;
  }
  std::optional<ParseRun> runs[kMaxParseHelpers];
  const size_t helperCount = startParseRuns(helpers, helpersWanted, runs);
  const EndAtExit endAtExit(blocks, &claims);
  // The parity of the quotes before the next block to store, summed up in
  // file order.
  bool oddBefore = false;
  BatchRows rows;
  if (helperCount == 0) {
    for (uint64_t next = 0; next < blockCount; ++next) {
      BlockTask task(next, next + 1 == blockCount);
      blocks->fillKnowing(&task, own, oddBefore);
      oddBefore = oddBefore != task.odd;
      rows.clear();
      parser->parseRows(own, &rows);
      appendRows(rows);
      if (stopping(stopRequested)) return false;
    }
    return !stopping(stopRequested);
  }
  // Checks each block's guesses as its rows are stored, and reads a block
  // cut on a wrong one again, with the parity known: its rows, and the
  // error its parse met, do not count.
  const uint64_t mostWrongGuesses = kMostWrongGuesses + blockCount / kBlocksPerWrongGuess;
  const auto storeBlock = [&](const BatchRows& parsed, const BlockTask& task,
                              const std::exception_ptr& error) {
    if (blocks->guessing()) {
      const bool atStart = oddBefore;
      if (!BlockReads::cutRight(task, atStart)) {
        if (static_cast<uint64_t>(++*wrongGuesses) > mostWrongGuesses) throw BlocksReadInTurn();
        BlockTask known(task.index, task.last);
        blocks->fillKnowing(&known, own, atStart);
        oddBefore = atStart != known.odd;
        rows.clear();
        parser->parseRows(own, &rows);
        appendRows(rows);
        return;
      }
      oddBefore = atStart != task.odd;
    }
    if (error) std::rethrow_exception(error);
    appendRows(parsed);
  };
  // This thread stores the blocks in file order as they are published and,
  // whenever the next one is not, claims and parses one itself, as the
  // helpers do.
  BatchRows parsedHere;
  int idle = 0;
  while (claims.storedCount() < blockCount) {
    if (stopping(stopRequested)) return false;
    if (claims.nextPublished()) {
      BlockClaims::Parsed& parsed = claims.next();
      storeBlock(parsed.rows, parsed.task, parsed.error);
      claims.stored();
      idle = 0;
      continue;
    }
    BlockTask task;
    if (claims.tryClaim(&task)) {
      readAndPublishBlock(blocks, &claims, task, own, parser, &parsedHere);
      idle = 0;
      continue;
    }
    if (claims.nextNeverComes()) {
      throw std::runtime_error("the table file could not be read to its end");
    }
    if (++idle < kStoreSpinsBeforeYield) {
      platform::spinPause();
    } else {
      platform::yieldThread();
    }
  }
  return !stopping(stopRequested);
}

// One reading of the whole file, from its first byte; readTable's result.
// Throws NotUtf8Text when a file without a mark read as UTF-8 turns out not
// to be, QuoteCutMissed when a batch cut by the parity of its quotes
// (`cuts`) was cut inside a quoted cell, and BlocksReadInTurn when a file
// read in blocks (`inBlocks`) holds a Ctrl-Z or guessed wrong too often.
bool readTableOnce(platform::ReadFile* file, TableStore* store,
                   const std::atomic<bool>* stopRequested, const LoadLimits& limits,
                   UnmarkedText unmarked, RecordCuts cuts, bool inBlocks, LoadMemory* memory,
                   size_t parseHelpers, LoadReport* report) {
  const auto appendRows = [&](const BatchRows& rows) {
    if (static_cast<uint64_t>(store->rowsHeld()) + rows.size() > limits.maxRows) {
      throw std::length_error("the table file has more rows than a table can count");
    }
    store->appendRows(rows);
  };
  BatchReader reader(file, limits.batchBytes, stopRequested, unmarked, cuts);
  FileDecodings decoding = FileDecodings::forForm(reader.form());
  decoding.charset.maxConverterInput = limits.maxConverterInput;
  decoding.utf8.maxConverterInput = limits.maxConverterInput;
  // Rows take about as many bytes as a narrow file's lines, whatever the
  // file's form: a UTF-16 file is sized by its units.
  const uint64_t fileBytes = file->sizeHint();
  const uint64_t textBytes = reader.form() == TextForm::kUtf16 ? fileBytes / 2 : fileBytes;
  // A file whose helpers read their batches themselves leaves this thread
  // free to parse as one more of them. Blocks of a file without a mark
  // that is still undecided read as UTF-8 while well-formed, which gives
  // what the reading in turn gives only where the charset reads ASCII as
  // itself (nothing is read yet: a file that the first batch decides goes
  // in turn all the same).
  const bool undecidedFitsBlocks =
      !reader.utf8Undecided() || decoding.charset.selfReading.allAscii();
  const bool mayReadInBlocks = inBlocks && cuts == RecordCuts::kByParity && undecidedFitsBlocks;
  const size_t helpersWanted =
      parseHelpers != 0
          ? std::min(parseHelpers, kMaxParseHelpers)
          : parseHelpersFor(platform::usableProcessors(), fileBytes,
                            mayReadInBlocks ? kMostHelpersReadingInBlocks
                                            : kMostHelpersReadingInTurn);
  // With helpers enough that this thread only reads, it parses the first
  // batch alone (and every batch when no helper thread starts), always
  // before or without the first helper's thread: the two share one arena,
  // whose last chunk would otherwise hold little more than the first batch.
  const bool onlyReads = helpersWanted >= kHelpersThatKeepTheReaderBusy && !mayReadInBlocks;
  const size_t chunkBytes = chunkBytesFor(textBytes, (onlyReads ? 0 : 1) + helpersWanted);
  RowArena* const firstArena = store->addArena(chunkBytes);
  RowParser parser(firstArena, &decoding, limits.maxLineLength);
  LineBatch own;
  LineBatch* const ownBatch[] = {&own};
  const LentStorage ownStorage(memory, 0, ownBatch, 1);
  BatchRows ownRows;

  // The first batch holds the header; an empty file has neither header nor
  // rows.
  if (!reader.next(&own)) return !stopping(stopRequested);
  store->setHeader(parser.parseHeader(&own));
  parser.parseRows(&own, &ownRows);
  store->reserveRows(estimatedRows(fileBytes, own.size(), ownRows.size()));
  appendRows(ownRows);

  std::atomic<bool> helperFailed{false};
  std::unique_ptr<HelperParse> helpers[kMaxParseHelpers];
  HelperParse* helperList[kMaxParseHelpers] = {};
  LineBatch* slotBatches[kMaxParseHelpers * kHelperSlots];
  const size_t slotsUsed = helperSlotsFor(reader.form(), reader.readsQuotedCells());
  for (size_t h = 0; h < helpersWanted; ++h) {
    RowArena* const arena = h == 0 && onlyReads ? firstArena : store->addArena(chunkBytes);
    helpers[h] = std::make_unique<HelperParse>(arena, &decoding, limits.maxLineLength, slotsUsed,
                                               &helperFailed);
    helperList[h] = helpers[h].get();
    for (size_t i = 0; i < kHelperSlots; ++i) {
      slotBatches[h * kHelperSlots + i] = &helpers[h]->slots[i].batch;
    }
  }
  const LentStorage slotStorage(memory, 1, slotBatches, helpersWanted * kHelperSlots);
  if (mayReadInBlocks && !own.endsText() && !stopping(stopRequested)) {
    // The first batch ends a record, after the mark. Where none
    // of its quoted cells holds a line end, the parity at each block's
    // start is guessed from the line it falls in. Where one does, the
    // chain costs about as much as guessing, and a guess would go wrong
    // wherever a block starts inside the rest of such a cell, which may be
    // long.
    const uint64_t textStart = reader.markBytes() + uint64_t{own.size()};
    BlockText text;
    text.units = reader.form() == TextForm::kUtf16;
    text.bigEndian = reader.unitsBigEndian();
    text.quoting = reader.readsQuotedCells();
    text.readsAsUtf8 = reader.restMayReadAsUtf8();
    BlockReads blocks(file, textStart, limits.batchBytes & ~size_t{1}, fileBytes, text,
                      stopRequested, !own.quotedCellHoldsLineEnd());
    report->lastInBlocks = true;
    report->guessed = blocks.guessing();
    return readRestInBlocks(&blocks, helperList, helpersWanted, &parser, &own, appendRows,
                            stopRequested, &report->blocksReadAgain);
  }
  const StoreBatch append = [&](const BatchRows& rows, const std::exception_ptr& error) {
    if (error) std::rethrow_exception(error);
    appendRows(rows);
  };
  HelperParse::Slot& first = helpers[0]->slots[0];
  if (!reader.next(&first.batch)) return !stopping(stopRequested);

  // A table of more than one batch: from here on this thread reads every
  // batch and keeps the helpers' rings full; with one or two helpers it
  // parses a batch itself while every ring is full. Reading costs this
  // thread about a third of what parsing costs, so with one helper the two
  // threads end up parsing about two batches to one and neither waits for
  // the other.
  std::optional<ParseRun> runs[kMaxParseHelpers];
  const size_t helperCount = startParseRuns(helperList, helpersWanted, runs);
  if (helperCount == 0) {
    // No second thread today: parse everything here.
    do {
      ownRows.clear();
      parser.parseRows(&first.batch, &ownRows);
      appendRows(ownRows);
      if (stopping(stopRequested)) return false;
    } while (reader.next(&first.batch));
    // The reading also ends at a stop: a table cut short is not a load.
    return !stopping(stopRequested);
  }
  PendingBatches pending(helperList, helperCount, append);
  reader.giveUpWhen(&helperFailed);
  pending.hand(0);
  return shareBatches(
      &pending, onlyReads, stopRequested,
      [&](size_t h) { return reader.next(&pending.nextSlotOf(h).batch); },
      [&](PendingBatches::OwnBatch* batch) {
        if (!reader.next(&own)) return false;
        parser.parseRows(&own, &batch->rows);
        return true;
      });
}

}  // namespace

UnmarkedText unmarkedTextNow() {
  // Where the narrow charset is UTF-8 already, a file reads as UTF-8
  // whatever its bytes, and the converter alone mends what is ill-formed.
  return platform::narrowIsUtf8() ? UnmarkedText::kCharset : UnmarkedText::kUtf8WhenWellFormed;
}

bool readTable(platform::ReadFile* file, TableStore* store,
               const std::atomic<bool>* stopRequested, const LoadLimits& limits,
               UnmarkedText unmarked, LoadMemory* memory, size_t parseHelpers,
               LoadReport* report) {
  LoadReport unreported;
  if (report == nullptr) report = &unreported;
  *report = LoadReport();
  // A reading that turns out wrong drops its rows and the whole file is
  // read again with what it found out, so that no table ever holds rows of
  // two readings; the rows' chunks serve the next one. Each retry settles
  // one of the three questions, so there are at most four readings.
  RecordCuts cuts = RecordCuts::kByParity;
  bool inBlocks = true;
  for (;;) {
    // Only the count of readings carries over from one reading to the next.
    const int readings = report->readings + 1;
    *report = LoadReport();
    report->readings = readings;
    try {
      return readTableOnce(file, store, stopRequested, limits, unmarked, cuts, inBlocks, memory,
                           parseHelpers, report);
    } catch (const BlocksReadInTurn&) {
      // A Ctrl-Z may end the text: only the reading in turn knows where.
      if (!inBlocks) throw;
      inBlocks = false;
    } catch (const NotUtf8Text&) {
      // A file without a mark that began as well-formed UTF-8 and is not:
      // it reads in the charset.
      if (unmarked == UnmarkedText::kCharset) throw;
      unmarked = UnmarkedText::kCharset;
    } catch (const QuoteCutMissed&) {
      // A quote inside a plain cell broke the parity of the quotes: every
      // quote is walked.
      if (cuts == RecordCuts::kWalked) throw;
      cuts = RecordCuts::kWalked;
    }
    store->clearKeepingChunks();
    if (!file->rewind()) throw std::runtime_error("the table file could not be read again");
  }
}

}  // namespace tabulo
