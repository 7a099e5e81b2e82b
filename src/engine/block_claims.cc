#include "engine/block_claims.h"

#include "platform/thread.h"

namespace tabulo {
namespace {

// Pauses of a claim that waits for the store before it yields its
// processor at every look (a block's parse takes a few tenths of a
// millisecond; the store of one a few microseconds).
constexpr int kSpinsBeforeYield = 2000;

}  // namespace

BlockClaims::BlockClaims(uint64_t blockCount, const std::atomic<bool>* stopRequested)
    : blockCount_(blockCount), stopRequested_(stopRequested) {
  for (std::atomic<bool>& published : published_) published.store(false, std::memory_order_relaxed);
}

bool BlockClaims::claimNext(BlockTask* task, bool wait) {
  uint64_t next = nextClaim_.load(std::memory_order_relaxed);
  for (int spins = 0;;) {
    if (ended_.load(std::memory_order_acquire) ||
        (stopRequested_ != nullptr && stopRequested_->load(std::memory_order_relaxed)) ||
        next >= blockCount_) {
      return false;
    }
    if (next >= stored_.load(std::memory_order_acquire) + kAhead) {
      if (!wait) return false;
      if (++spins < kSpinsBeforeYield) {
        platform::spinPause();
      } else {
        platform::yieldThread();
      }
      next = nextClaim_.load(std::memory_order_relaxed);
      continue;
    }
    if (nextClaim_.compare_exchange_weak(next, next + 1, std::memory_order_relaxed)) {
      *task = BlockTask(next, next + 1 == blockCount_);
      return true;
    }
  }
}

bool BlockClaims::claim(BlockTask* task) { return claimNext(task, /*wait=*/true); }

bool BlockClaims::tryClaim(BlockTask* task) { return claimNext(task, /*wait=*/false); }

void BlockClaims::publish(const BlockTask& task, BatchRows* rows, std::exception_ptr error) {
  Parsed& parsed = parsed_[task.index % kAhead];
  parsed.rows.swap(*rows);
  parsed.task = task;
  parsed.error = std::move(error);
  published_[task.index % kAhead].store(true, std::memory_order_release);
}

bool BlockClaims::nextPublished() const {
  const uint64_t next = stored_.load(std::memory_order_relaxed);
  return next < blockCount_ && published_[next % kAhead].load(std::memory_order_acquire);
}

void BlockClaims::stored() {
  const uint64_t next = stored_.load(std::memory_order_relaxed);
  Parsed& parsed = parsed_[next % kAhead];
  parsed.rows.clear();
  parsed.error = nullptr;
  published_[next % kAhead].store(false, std::memory_order_relaxed);
  // Release: whoever claims the block kAhead after this one sees the entry
  // emptied.
  stored_.store(next + 1, std::memory_order_release);
}

bool BlockClaims::nextNeverComes() const {
  return ended_.load(std::memory_order_acquire) &&
         nextClaim_.load(std::memory_order_relaxed) <= stored_.load(std::memory_order_relaxed);
}

}  // namespace tabulo
