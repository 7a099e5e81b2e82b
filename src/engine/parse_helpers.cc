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

// Reads and parses the blocks the helper claims, until none is left.
void parseClaimedBlocks(HelperParse* helper) {
  BlockClaims* const claims = helper->claims;
  BlockReads* const blocks = helper->blocks;
  HelperParse::Slot& slot = helper->slots[0];
  BlockTask task;
  while (claims->claim(&task)) {
    readAndPublishBlock(blocks, claims, task, &slot.batch, &helper->parser, &slot.rows);
  }
}

uint32_t helperParseThread(void* argument) {
  auto* helper = static_cast<HelperParse*>(argument);
  if (helper->claims != nullptr) parseClaimedBlocks(helper);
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

}  // namespace

void readAndPublishBlock(BlockReads* blocks, BlockClaims* claims, BlockTask task,
                         LineBatch* batch, RowParser* parser, BatchRows* rows) {
  std::exception_ptr error;
  try {
    blocks->fill(&task, batch);
    parser->parseRows(batch, rows);
  } catch (...) {
    error = std::current_exception();
    if (!blocks->guessing()) claims->end();
  }
  claims->publish(task, rows, error);
}

void handTo(HelperParse* helper) {
  // Release: a helper that sees the count reads the slot handed (its
  // batch) before it waits for it.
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
    deliver(own_[oldest.index].rows, nullptr);
    return;
  }
  HelperParse* helper = helpers_[oldest.helper];
  Queue& queue = queues_[oldest.helper];
  helper->done.wait();
  ++queue.collected;
  --queue.pending;
  HelperParse::Slot& slot = helper->slots[oldest.index];
  deliver(slot.rows, slot.error);
}

void PendingBatches::deliver(const BatchRows& rows, const std::exception_ptr& error) {
  try {
    store_(rows, error);
  } catch (...) {
    raised_ = true;
    throw;
  }
}

}  // namespace tabulo
