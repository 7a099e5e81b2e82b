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

#include "engine/line_batches.h"
#include "engine/row_parser.h"
#include "engine/utf8_check.h"
#include "platform/sync.h"
#include "platform/helper_threads.h"
#include "platform/thread.h"

namespace tabulo {
namespace {

using BatchRows = std::vector<const unsigned char*>;

// The bytes of one read and one batch. A batch is read, then cut into
// lines and cells while its bytes are still in the processor's second-level
// cache: measured on the 1M-row table, 256 KiB loaded about a fifth faster
// than 1 MiB, and 64 or 128 KiB no faster than 256.
constexpr size_t kBatchBytes = size_t{256} << 10;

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

// A helper thread's side of the load: a ring of `slotCount` batches that
// it parses in turn. The loading thread fills a slot and releases `ready`;
// the helper owns the slot from its wait until it releases `done`, then the
// loading thread owns it again. Slots go round in the same order on both
// sides, so the n-th `done` is the n-th slot handed over.
//
// The ring's size depends on the file (helperSlotsFor): the loading thread
// parses a batch itself only when every slot is taken, and the helper must
// not run dry meanwhile, but each slot is one more batch that has left the
// caches by the time it is parsed. Measured on the 1M-row table with one
// helper: a narrow file loaded fastest with two (a ring of three took a
// tenth longer, also with only two of its slots taken at once), a UTF-16
// file (twice the bytes to read) about a seventh faster with three, and one
// with quoted cells a fifth faster with three, when the loading thread
// still walked their quotes; four were slower again. Since the parsers walk
// the quotes, two slots load the quoted tables (UTF-16 and UTF-8) no faster
// than three (measured again).
constexpr size_t kHelperSlots = 3;

size_t helperSlotsFor(TextForm form, bool quotedCells) {
  return form == TextForm::kUtf16 || quotedCells ? 3 : 2;
}

// The helpers one load may have: one fewer than the processors the loading
// thread may use, at most kMaxParseHelpers, and fewer for a file too small
// to keep them busy. The loading thread reads every batch, which costs
// about a fifth of parsing one in a narrow file and twice that in UTF-16.
// Measured on the 1M-row tables (wall ms, median of 6 alternating runs,
// 15 processors), for at most 2 / 3 / 4 / 5 helpers: UTF-8 29.5 / 24.5 /
// 20.0 / 17.7; UTF-16 36.5 / 29.2 / 32.4 / 32.6, where the reading alone
// takes about as long; UTF-16 with quoted cells 44.7 / 36.8 / 32.5 / 34.3.
// (Two runs; one helper: 40.1, 62.5 with quoted cells.)
constexpr size_t kMaxParseHelpers = 4;
constexpr uint64_t kBytesPerExtraHelper = 16 * kBatchBytes;
// From this many helpers wanted on, the loading thread only reads: when
// every ring is full it waits for the oldest batch rather than parse one,
// which would hold the reading up for as long as the helpers take for
// several.
// Measured on the 1M-row UTF-8 table with four helpers: 24.0 ms a load
// before, 22.4 after, and a tenth less processor time; UTF-16 the same.
constexpr size_t kHelpersThatKeepTheReaderBusy = 3;

size_t parseHelpersFor(int processors, uint64_t fileBytes) {
  size_t helpers = processors > 2 ? static_cast<size_t>(processors - 1) : 1;
  const uint64_t bySize = 1 + fileBytes / kBytesPerExtraHelper;
  if (helpers > bySize) helpers = static_cast<size_t>(bySize);
  return helpers < kMaxParseHelpers ? helpers : kMaxParseHelpers;
}

struct HelperParse {
  // Each slot on cache lines of its own, away from the loading thread's
  // data: the helper writes a slot's row list at every row.
  struct alignas(64) Slot {
    LineBatch batch;
    BatchRows rows;
    // What stopped the parse of this slot or of one before it; written
    // before the slot's `done` is released, and the helper parses nothing
    // after it.
    std::exception_ptr error;
  };

  HelperParse(RowArena* arena, const FileDecodings* decodings, uint64_t maxLineLength,
              size_t slotsUsed, std::atomic<bool>* anyFailed)
      : parser(arena, decodings, maxLineLength), slotCount(slotsUsed), failed(anyFailed) {}

  alignas(64) RowParser parser;  // the helper's, away from the loading thread's data
  const size_t slotCount;  // the ring is slots[0, slotCount), at most kHelperSlots
  Slot slots[kHelperSlots];
  // Slots parsed so far; the loading thread reads it to collect the ones
  // that are done without waiting. Raised before `done` is released.
  std::atomic<size_t> parsed{0};
  // Shared by the load's helpers and set at the first error of any, so
  // that the reading ends: no batch after is of use, and after a cut inside
  // a quoted cell the next one may grow to the rest of the file.
  std::atomic<bool>* const failed;
  std::atomic<bool> quit{false};  // set before the release of `ready` that ends the thread
  // Releases of `ready` so far, raised before each: a helper that finds
  // nothing handed spins on it a while before it sleeps, since waking a
  // sleeping thread costs the loading thread, at every batch, about as
  // much as reading a tenth of one.
  std::atomic<size_t> handed{0};
  // One more than the slots, so that the release that says quit is never
  // dropped.
  platform::Semaphore ready{0, kHelperSlots + 1};
  platform::Semaphore done{0, kHelperSlots};
};

// About 50 microseconds of spinning (a pause takes 40 to 140 cycles): a
// batch is read in about 20.
constexpr int kSpinsBeforeSleep = 2000;

void handTo(HelperParse* helper) {
  helper->handed.fetch_add(1, std::memory_order_relaxed);
  helper->ready.release();
}

uint32_t helperParseThread(void* argument) {
  auto* helper = static_cast<HelperParse*>(argument);
  std::exception_ptr error;  // the first one; the thread's own
  size_t taken = 0;
  for (size_t next = 0;; next = (next + 1) % helper->slotCount) {
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
      if (helper->handed.load(std::memory_order_relaxed) != taken) break;
      platform::spinPause();
    }
    helper->ready.wait();
    ++taken;
    if (helper->quit.load(std::memory_order_acquire)) return 0;
    // Nothing may escape a thread: an error (memory running out) travels
    // back to the loading thread, which raises it when it collects the slot.
    HelperParse::Slot& slot = helper->slots[next];
    if (!error) {
      try {
        slot.rows.clear();
        helper->parser.parseRows(&slot.batch, &slot.rows);
      } catch (...) {
        error = std::current_exception();
        helper->failed->store(true, std::memory_order_relaxed);
      }
    }
    slot.error = error;
    helper->parsed.fetch_add(1, std::memory_order_release);
    helper->done.release();
  }
}

// Starts a helper's parsing run (on a thread of platform::HelperRun) and
// ends it when the scope ends, so that it never outlives the load, also when
// the load is left early with slots still handed over.
class ParseRun {
 public:
  explicit ParseRun(HelperParse* helper)
      : helper_(helper), run_(helperParseThread, helper) {}
  ~ParseRun() {
    if (!run_.started()) return;
    helper_->quit.store(true, std::memory_order_release);
    handTo(helper_);
    run_.wait();
  }
  ParseRun(const ParseRun&) = delete;
  ParseRun& operator=(const ParseRun&) = delete;

  bool running() const { return run_.started(); }

 private:
  HelperParse* helper_;
  platform::HelperRun run_;
};

// The batches handed to the helpers or parsed here whose rows are not yet
// in the store, oldest first: rows go into the store in file order. Each is
// a slot of one helper (in that helper's ring order) or one of the loading
// thread's own row lists.
class PendingBatches {
 public:
  static constexpr size_t kOwnLists = 2;

  PendingBatches(HelperParse* const* helpers, size_t helperCount,
                 const std::function<void(const BatchRows&)>& appendRows)
      : helpers_(helpers), helperCount_(helperCount), appendRows_(appendRows) {}

  // The helper that takes the next batch: the next one in turn with a free
  // slot, or kNone when every slot is taken.
  static constexpr size_t kNone = kMaxParseHelpers;
  size_t helperWithRoom() const {
    for (size_t i = 0; i < helperCount_; ++i) {
      const size_t h = (turn_ + i) % helperCount_;
      if (queues_[h].pending < helpers_[h]->slotCount) return h;
    }
    return kNone;
  }
  // The slot that hand(h) gives to helper h next.
  HelperParse::Slot& nextSlotOf(size_t h) { return helpers_[h]->slots[queues_[h].nextSlot]; }
  void hand(size_t h) {
    Queue& queue = queues_[h];
    handTo(helpers_[h]);
    push(Entry{h, queue.nextSlot});
    queue.nextSlot = (queue.nextSlot + 1) % helpers_[h]->slotCount;
    ++queue.pending;
    turn_ = (h + 1) % helperCount_;
  }

  // A row list of this thread's for the next batch it parses itself; waits
  // for older batches while every list is taken.
  BatchRows* ownList() {
    while (ownPending_ == kOwnLists) collectOldest();
    BatchRows* rows = &own_[nextOwn_];
    rows->clear();
    return rows;
  }
  // Queues the list that ownList() gave, now parsed.
  void pushOwn() {
    push(Entry{kOwn, nextOwn_});
    nextOwn_ = (nextOwn_ + 1) % kOwnLists;
    ++ownPending_;
  }

  // Stores the rows of the oldest batches that are ready, without waiting.
  void collectReady() {
    while (count_ > 0) {
      const Entry& oldest = ring_[head_];
      if (oldest.helper != kOwn &&
          helpers_[oldest.helper]->parsed.load(std::memory_order_acquire) <=
              queues_[oldest.helper].collected) {
        return;
      }
      collectOldest();
    }
  }
  // Stores the rows of the oldest batch, waiting for it: a helper's slot
  // frees up.
  void collectOne() {
    if (count_ > 0) collectOldest();
  }
  // Stores the rows of every batch, waiting for the helpers'.
  void collectAll() {
    while (count_ > 0) collectOldest();
  }

 private:
  static constexpr size_t kOwn = kMaxParseHelpers;  // Entry::helper of an own list
  struct Entry {
    size_t helper;  // or kOwn
    size_t index;   // helper slot or own list
  };
  // What this thread knows of one helper's ring.
  struct Queue {
    size_t nextSlot = 0;
    size_t pending = 0;    // handed and not yet collected
    size_t collected = 0;  // ever
  };
  static constexpr size_t kRing = kMaxParseHelpers * kHelperSlots + kOwnLists;

  void push(Entry entry) { ring_[(head_ + count_++) % kRing] = entry; }

  void collectOldest() {
    const Entry oldest = ring_[head_];
    head_ = (head_ + 1) % kRing;
    --count_;
    if (oldest.helper == kOwn) {
      --ownPending_;
      appendRows_(own_[oldest.index]);
      return;
    }
    HelperParse* helper = helpers_[oldest.helper];
    Queue& queue = queues_[oldest.helper];
    helper->done.wait();
    ++queue.collected;
    --queue.pending;
    HelperParse::Slot& slot = helper->slots[oldest.index];
    if (slot.error) std::rethrow_exception(slot.error);
    appendRows_(slot.rows);
  }

  HelperParse* const* helpers_;
  const size_t helperCount_;
  const std::function<void(const BatchRows&)>& appendRows_;
  Queue queues_[kMaxParseHelpers];
  size_t turn_ = 0;
  Entry ring_[kRing] = {};
  size_t head_ = 0;
  size_t count_ = 0;
  BatchRows own_[kOwnLists];
  size_t nextOwn_ = 0;
  size_t ownPending_ = 0;
};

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

// One reading of the whole file, from its first byte; readTable's result.
// Throws NotUtf8Text when a file without a mark read as UTF-8 turns out not
// to be, and QuoteCutMissed when a batch cut by the parity of its quotes
// (`cuts`) was cut inside a quoted cell.
bool readTableOnce(platform::ReadFile* file, TableStore* store,
                   const std::atomic<bool>* stopRequested, const LoadLimits& limits,
                   UnmarkedText unmarked, RecordCuts cuts, LoadMemory* memory,
                   size_t parseHelpers) {
  const auto appendRows = [&](const BatchRows& rows) {
    if (static_cast<uint64_t>(store->rowsHeld()) + rows.size() > limits.maxRows) {
      throw std::length_error("the table file has more rows than a table can count");
    }
    store->appendRows(rows);
  };
  BatchReader reader(file, kBatchBytes, stopRequested, unmarked, cuts);
  FileDecodings decoding = FileDecodings::forForm(reader.form());
  decoding.charset.maxConverterInput = limits.maxConverterInput;
  decoding.utf8.maxConverterInput = limits.maxConverterInput;
  // Rows take about as many bytes as a narrow file's lines, whatever the
  // file's form: a UTF-16 file is sized by its units.
  const uint64_t fileBytes = file->sizeHint();
  const uint64_t textBytes = reader.form() == TextForm::kUtf16 ? fileBytes / 2 : fileBytes;
  const size_t helpersWanted =
      parseHelpers != 0 ? std::min(parseHelpers, kMaxParseHelpers)
                        : parseHelpersFor(platform::usableProcessors(), fileBytes);
  // With helpers enough that this thread only reads, it parses the first
  // batch alone (and every batch when no helper thread starts), always
  // before or without the first helper's thread: the two share one arena,
  // whose last chunk would otherwise hold little more than the first batch.
  const bool onlyReads = helpersWanted >= kHelpersThatKeepTheReaderBusy;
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
  HelperParse::Slot& first = helpers[0]->slots[0];
  if (!reader.next(&first.batch)) return !stopping(stopRequested);

  // A table of more than one batch: from here on this thread reads every
  // batch and keeps the helpers' rings full; with one or two helpers it
  // parses a batch itself while every ring is full. Reading costs this thread about a third of
  // what parsing costs, so with one helper the two threads end up parsing
  // about two batches to one and neither waits for the other.
  std::optional<ParseRun> runs[kMaxParseHelpers];
  size_t helperCount = 0;
  while (helperCount < helpersWanted) {
    runs[helperCount].emplace(helpers[helperCount].get());
    if (!runs[helperCount]->running()) break;
    ++helperCount;
  }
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
  const std::function<void(const BatchRows&)> append = appendRows;
  PendingBatches pending(helperList, helperCount, append);
  reader.giveUpWhen(&helperFailed);
  pending.hand(0);
  try {
    for (;;) {
      pending.collectReady();
      if (stopping(stopRequested)) return false;
      const size_t h = pending.helperWithRoom();
      if (h != PendingBatches::kNone) {
        if (!reader.next(&pending.nextSlotOf(h).batch)) break;
        pending.hand(h);
      } else if (onlyReads) {
        pending.collectOne();
      } else {
        BatchRows* rows = pending.ownList();
        if (!reader.next(&own)) break;
        parser.parseRows(&own, rows);
        pending.pushOwn();
      }
    }
  } catch (...) {
    // The batches before may fail first, and their error explains this
    // one: after a cut inside a quoted cell, every batch after it was cut
    // wrong, and reading it may have run out of memory.
    pending.collectAll();
    throw;
  }
  pending.collectAll();
  return !stopping(stopRequested);
}

}  // namespace

UnmarkedText unmarkedTextNow() {
  // Where the narrow charset is UTF-8 already, a file reads as UTF-8
  // whatever its bytes, and the converter alone mends what is ill-formed.
  return platform::narrowIsUtf8() ? UnmarkedText::kCharset : UnmarkedText::kUtf8WhenWellFormed;
}

bool readTable(platform::ReadFile* file, TableStore* store,
               const std::atomic<bool>* stopRequested, const LoadLimits& limits,
               UnmarkedText unmarked, LoadMemory* memory, size_t parseHelpers) {
  // A reading that turns out wrong drops its rows and the whole file is
  // read again with what it found out, so that no table ever holds rows of
  // two readings; the rows' chunks serve the next one. Each retry settles
  // one of the two questions, so there are at most three readings.
  RecordCuts cuts = RecordCuts::kByParity;
  for (;;) {
    try {
      return readTableOnce(file, store, stopRequested, limits, unmarked, cuts, memory,
                           parseHelpers);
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
