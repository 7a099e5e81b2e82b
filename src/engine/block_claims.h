// The blocks of a load that reads in blocks (block_reads.h), claimed in
// file order by the threads that parse them: the helpers and the loading
// thread alike, each as soon as it is free.
//
// No thread hands blocks out, and none wakes another. When the loading
// thread handed them out, the helpers spent about a quarter of their time
// waiting for it (it was parsing a block of its own, or waking a helper
// that had gone to sleep), and a helper slower than the rest, on a busy
// processor, held every other one up at the pace of its ring. The loading
// thread still stores the parsed blocks in file order, and blocks are
// claimed at most kAhead past the oldest one not yet stored: what the
// parse of each left waits in a ring of kAhead entries, whose row lists
// keep their room from block to block.
//
// Thread safety: claim(), tryClaim(), publish() and end() on any thread
// of the load; the rest on the loading thread alone.
#ifndef TABULO_ENGINE_BLOCK_CLAIMS_H_
#define TABULO_ENGINE_BLOCK_CLAIMS_H_

#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/block_reads.h"

namespace tabulo {

// The rows that one batch's parse appended to its arena, in file order.
using BatchRows = std::vector<const unsigned char*>;

class BlockClaims {
 public:
  // Blocks that may be claimed and not yet stored, at most.
  static constexpr uint64_t kAhead = 128;

  // What the parse of one block left for the store.
  struct Parsed {
    BatchRows rows;
    BlockTask task;
    std::exception_ptr error;  // what stopped the reading or the parse
  };

  // The blocks [0, blockCount); claims end as well at a set
  // `stopRequested`.
  BlockClaims(uint64_t blockCount, const std::atomic<bool>* stopRequested);
  BlockClaims(const BlockClaims&) = delete;
  BlockClaims& operator=(const BlockClaims&) = delete;

  // Claims the next block into *task (a new one), waiting while kAhead
  // blocks wait to be stored; false when every block is claimed or claims
  // have ended.
  bool claim(BlockTask* task);
  // The same without waiting: false also while kAhead blocks wait.
  bool tryClaim(BlockTask* task);
  // Publishes block `task`, claimed here: its rows, swapped out of *rows
  // (which gets an empty list, with the room of one stored before), and the
  // error that stopped it, if any.
  void publish(const BlockTask& task, BatchRows* rows, std::exception_ptr error);
  // No block is claimed from now on: an error made the rest useless, or
  // the load ends.
  void end() { ended_.store(true, std::memory_order_release); }

  // The oldest block not yet stored, once it is published.
  bool nextPublished() const;
  // REQUIRES: nextPublished().
  Parsed& next() { return parsed_[stored_.load(std::memory_order_relaxed) % kAhead]; }
  // Done with next(): its entry serves the block kAhead after it, and the
  // block after is next.
  void stored();
  uint64_t storedCount() const { return stored_.load(std::memory_order_relaxed); }
  // Whether the oldest block not yet stored will never be published: it
  // was not claimed, and claims have ended.
  bool nextNeverComes() const;

 private:
  bool claimNext(BlockTask* task, bool wait);

  const uint64_t blockCount_;
  const std::atomic<bool>* const stopRequested_;
  std::atomic<uint64_t> nextClaim_{0};
  std::atomic<uint64_t> stored_{0};  // written by the loading thread alone
  std::atomic<bool> ended_{false};
  // Block k's entry is k % kAhead: what its parse left, written by its
  // claimer before the release that sets published_, read by the loading
  // thread after; a block is claimed only once the one before it in the
  // entry is stored.
  Parsed parsed_[kAhead];
  std::atomic<bool> published_[kAhead];
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_BLOCK_CLAIMS_H_
