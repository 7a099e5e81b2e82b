#include "engine/parse_helpers.h"

#include "platform/thread.h"

namespace tabulo {
namespace {

// About a quarter of a millisecond of spinning (a pause takes 27 ns on the
// benchmark machine, 40 to 140 cycles elsewhere). With four helpers each
// waits for about three batches' reading between two of its own, and in a
// UTF-16 file the reading of one takes about 0.1 ms: a helper that slept
// meanwhile cost the reading thread its wake-up. Measured on the 1M-row
// UTF-16 table (wall ms, median of 6 alternating runs): 2,000 spins 35.2,
// 10,000 30.8, 30,000 30.0; UTF-8 unchanged within noise, with about 5 ms
// more processor time a load.
constexpr int kSpinsBeforeSleep = 10000;

// Reads the block of the slot `next`, then of every slot handed after it
// (`taken` slots taken so far, this one included), before the helper cuts
// and parses this one: the helper of the block after each may be waiting
// for its parity.
void readHandedBlocks(HelperParse* helper, size_t next, size_t taken) {
  helper->blocks->prepare(&helper->slots[next].block, &helper->slots[next].batch);
  const size_t handed = helper->handed.load(std::memory_order_acquire);
  for (size_t later = 1; taken + later <= handed && later < helper->slotCount; ++later) {
    if (helper->quit.load(std::memory_order_acquire)) return;
    HelperParse::Slot& slot = helper->slots[(next + later) % helper->slotCount];
    helper->blocks->prepare(&slot.block, &slot.batch);
  }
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
    BlockReads* const blocks = helper->blocks;
    const bool guessing = blocks != nullptr && blocks->guessing();
    // Blocks cut on guesses are read and cut independently of each other:
    // an error stops only its own.
    if (guessing) error = nullptr;
    if (!error) {
      try {
        slot.rows.clear();
        if (blocks != nullptr && !guessing) readHandedBlocks(helper, next, taken);
        if (blocks != nullptr) blocks->finish(&slot.block, &slot.batch);
        helper->parser.parseRows(&slot.batch, &slot.rows);
      } catch (...) {
        error = std::current_exception();
        // A block cut on a wrong guess may fail where the right cut would
        // not: only the loading thread, which checks the guesses, can tell,
        // and it raises the error or reads the block again.
        if (!guessing) helper->failed->store(true, std::memory_order_relaxed);
      }
    } else if (blocks != nullptr) {
      // The blocks after wait for this one's parity.
      blocks->skip(slot.block);
    }
    slot.error = error;
    helper->parsed.fetch_add(1, std::memory_order_release);
    helper->done.release();
  }
}

}  // namespace

void handTo(HelperParse* helper) {
  // Release: a helper that sees the count reads the slots handed (their
  // blocks) before it waits for them.
  helper->handed.fetch_add(1, std::memory_order_release);
  helper->ready.release();
}

ParseRun::ParseRun(HelperParse* helper) : helper_(helper), run_(helperParseThread, helper) {}

ParseRun::~ParseRun() {
  if (!run_.started()) return;
  helper_->quit.store(true, std::memory_order_release);
  handTo(helper_);
  run_.wait();
}

void PendingBatches::hand(size_t h) {
  Queue& queue = queues_[h];
  handTo(helpers_[h]);
  push(Entry{h, queue.nextSlot});
  queue.nextSlot = (queue.nextSlot + 1) % helpers_[h]->slotCount;
  ++queue.pending;
  turn_ = (h + 1) % helperCount_;
}

void PendingBatches::collectOldest() {
  const Entry oldest = ring_[head_];
  head_ = (head_ + 1) % kRing;
  --count_;
  if (oldest.helper == kOwn) {
    --ownPending_;
    const OwnBatch& own = own_[oldest.index];
    deliver(own.rows, own.fromBlock ? &own.block : nullptr, own.error);
    return;
  }
  HelperParse* helper = helpers_[oldest.helper];
  Queue& queue = queues_[oldest.helper];
  helper->done.wait();
  ++queue.collected;
  --queue.pending;
  HelperParse::Slot& slot = helper->slots[oldest.index];
  deliver(slot.rows, helper->blocks != nullptr ? &slot.block : nullptr, slot.error);
}

void PendingBatches::deliver(const BatchRows& rows, const BlockTask* block,
                             const std::exception_ptr& error) {
  try {
    store_(rows, block, error);
  } catch (...) {
    raised_ = true;
    throw;
  }
}

}  // namespace tabulo
