// The helper threads that parse a load's batches, and the loading thread's
// account of what it handed them (table_loader.h says how a load uses
// them).
//
// Each helper parses a ring of batch slots (HelperParse) in turn, on a
// thread of platform::HelperRun that lives as long as its ParseRun; the
// loading thread fills the slots and stores the parsed rows in file order
// (PendingBatches), together with those of the batches it parsed itself.
// In a load that reads in blocks, a helper instead claims, reads and
// parses blocks until none is left (block_claims.h), then waits for its
// quit.
//
// Thread safety: a HelperParse is shared by the loading thread and its
// helper as its comments say; PendingBatches belongs to the loading thread.
#ifndef TABULO_ENGINE_PARSE_HELPERS_H_
#define TABULO_ENGINE_PARSE_HELPERS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "engine/block_claims.h"
#include "engine/block_reads.h"
#include "engine/line_batches.h"
#include "engine/row_parser.h"
#include "platform/helper_threads.h"
#include "platform/sync.h"

namespace tabulo {

// A helper thread's side of a load is a ring of `slotCount` batches that
// it parses in turn (HelperParse). The loading thread fills a slot and
// releases `ready`; the helper owns the slot from its wait until it
// releases `done`, then the loading thread owns it again. Slots go round in
// the same order on both sides, so the n-th `done` is the n-th slot handed
// over.
//
// The ring's size depends on the file (table_loader.cc): the loading thread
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

// The most helpers one load has (table_loader.cc says how many it takes).
constexpr size_t kMaxParseHelpers = 14;

struct HelperParse {
  // Each slot on cache lines of its own, away from the loading thread's
  // data: the helper writes a slot's row list at every row.
  struct alignas(64) Slot {
    // Filled by the loading thread; in a load that reads in blocks, the
    // helper reads each block it claims into the first slot's batch.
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
  // Set before the helper's thread starts when the load reads in blocks:
  // the thread then parses the blocks it claims, and its ring is not used.
  BlockReads* blocks = nullptr;
  BlockClaims* claims = nullptr;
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

// Releases helper's `ready` once more: a slot handed over, or the quit.
void handTo(HelperParse* helper);

// Reads block `task` of `blocks`, claimed from `claims`, into *batch,
// parses it into *rows with `parser` and publishes the rows, or the error
// that stopped it (nothing escapes: the store raises the error if it is the
// first in file order). In a chain, an error ends the claims: after a cut
// inside a quoted cell every block after is cut wrong, and reading one may
// run to the file's end. When guessing, a wrong guess may be to blame,
// which only the store can tell.
void readAndPublishBlock(BlockReads* blocks, BlockClaims* claims, BlockTask task,
                         LineBatch* batch, RowParser* parser, BatchRows* rows);

// Starts a helper's parsing run (on a thread of platform::HelperRun) and
// ends it when the scope ends, so that it never outlives the load, also when
// the load is left early with slots still handed over.
class ParseRun {
 public:
  explicit ParseRun(HelperParse* helper);
  ~ParseRun();
  ParseRun(const ParseRun&) = delete;
  ParseRun& operator=(const ParseRun&) = delete;

  bool running() const { return run_.started(); }

 private:
  HelperParse* helper_;
  platform::HelperRun run_;
};

// Stores the rows of one batch, or raises `error`, which stopped its
// parse, when not null.
using StoreBatch = std::function<void(const BatchRows& rows, const std::exception_ptr& error)>;

// The batches handed to the helpers or parsed here whose rows are not yet
// in the store, oldest first: rows go into the store in file order. Each is
// a slot of one helper (in that helper's ring order) or one of the loading
// thread's own row lists.
class PendingBatches {
 public:
  static constexpr size_t kOwnLists = 2;

  PendingBatches(HelperParse* const* helpers, size_t helperCount, const StoreBatch& store)
      : helpers_(helpers), helperCount_(helperCount), store_(store) {}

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
  // Hands helper h the slot that nextSlotOf(h) gave, filled.
  void hand(size_t h);

  // A batch this thread parses itself: its rows.
  struct OwnBatch {
    BatchRows rows;
  };
  // An own batch for the next batch this thread parses, empty; waits for
  // older batches while every one is taken.
  OwnBatch* ownBatch() {
    while (ownPending_ == kOwnLists) collectOldest();
    OwnBatch* own = &own_[nextOwn_];
    own->rows.clear();
    return own;
  }
  // Queues the batch that ownBatch() gave, now parsed.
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
  // Whether a collect raised an error (of a batch, or of storing one): the
  // batches still pending come after it in the file, and their errors do
  // not count.
  bool raisedAnError() const { return raised_; }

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

  // Stores the rows of the oldest batch, waiting for it when a helper
  // still parses it; raises the error that stopped its parse.
  void collectOldest();
  // Hands one batch to store_, noting whether it raised an error.
  void deliver(const BatchRows& rows, const std::exception_ptr& error);

  HelperParse* const* helpers_;
  const size_t helperCount_;
  const StoreBatch& store_;
  Queue queues_[kMaxParseHelpers];
  size_t turn_ = 0;
  Entry ring_[kRing] = {};
  size_t head_ = 0;
  size_t count_ = 0;
  OwnBatch own_[kOwnLists];
  size_t nextOwn_ = 0;
  size_t ownPending_ = 0;
  bool raised_ = false;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_PARSE_HELPERS_H_
