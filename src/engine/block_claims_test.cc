// Block claims: many threads claim and publish, one stores in file order.

#include "engine/block_claims.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tabulo {
namespace {

// A row address that names its block.
const unsigned char* rowOf(uint64_t block) {
  return reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(block + 1));
}

// Threads that claim blocks, take a random while over each and publish it
// out of order, with the store running behind: every block is claimed once,
// none more than kAhead past the oldest not stored, and the store sees each
// one's own rows and error in file order, in entries that serve block after
// block. A block that failed ends the claims: no block after it is stored.
TEST(BlockClaims, ThreadsClaimAtMostAheadOfTheStoreWhichTakesBlocksInOrder) {
  constexpr uint64_t kBlocks = 2000;
  for (const uint64_t failing : {kBlocks, uint64_t{700}}) {
    BlockClaims claims(kBlocks, nullptr);
    std::atomic<uint64_t> mostAhead{0};
    std::atomic<uint64_t> storedSoFar{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 random(t);
        BlockTask task;
        BatchRows rows;
        while (claims.claim(&task)) {
          const uint64_t ahead = task.index - storedSoFar.load();
          if (ahead > mostAhead.load()) mostAhead.store(ahead);
          for (int k = std::uniform_int_distribution<int>(0, 3)(random); k > 0; --k) {
            std::this_thread::yield();
          }
          rows.assign(task.index % 5 + 1, rowOf(task.index));
          std::exception_ptr error;
          if (task.index == failing) {
            error = std::make_exception_ptr(std::runtime_error("failed"));
            claims.end();
          }
          claims.publish(task, &rows, error);
          EXPECT_TRUE(rows.empty());
        }
      });
    }
    uint64_t stored = 0;
    bool raised = false;
    while (stored < kBlocks && !raised) {
      if (!claims.nextPublished()) {
        if (claims.nextNeverComes()) break;
        std::this_thread::yield();
        continue;
      }
      BlockClaims::Parsed& parsed = claims.next();
      ASSERT_EQ(parsed.task.index, stored);
      ASSERT_EQ(parsed.task.last, stored + 1 == kBlocks);
      ASSERT_EQ(parsed.rows.size(), stored % 5 + 1);
      EXPECT_EQ(parsed.rows.front(), rowOf(stored));
      raised = parsed.error != nullptr;
      // Now and then the store falls behind, so that the claims reach its
      // window.
      if (stored % 300 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      claims.stored();
      storedSoFar.store(++stored);
    }
    for (std::thread& thread : threads) thread.join();
    if (failing == kBlocks) {
      EXPECT_EQ(stored, kBlocks);
    } else {
      EXPECT_TRUE(raised);
      EXPECT_EQ(stored, failing + 1);
    }
    // The store lags behind its count here by one block at most.
    EXPECT_LE(mostAhead.load(), BlockClaims::kAhead + 1);
    EXPECT_EQ(claims.storedCount(), stored);
    BlockTask task;
    EXPECT_FALSE(claims.tryClaim(&task));
  }
}

// A stop ends the claims; a claim that would pass the store's window waits
// in claim(), and tryClaim() says no instead.
TEST(BlockClaims, AStopOrAFullWindowEndsOrHoldsTheClaims) {
  std::atomic<bool> stop{false};
  BlockClaims claims(BlockClaims::kAhead + 10, &stop);
  BlockTask task;
  for (uint64_t k = 0; k < BlockClaims::kAhead; ++k) {
    ASSERT_TRUE(claims.tryClaim(&task));
    ASSERT_EQ(task.index, k);
  }
  EXPECT_FALSE(claims.tryClaim(&task));
  BatchRows rows(3);
  BlockTask first(0, false);
  claims.publish(first, &rows, nullptr);
  ASSERT_TRUE(claims.nextPublished());
  claims.stored();
  ASSERT_TRUE(claims.claim(&task));
  EXPECT_EQ(task.index, BlockClaims::kAhead);
  stop.store(true);
  EXPECT_FALSE(claims.claim(&task));
  EXPECT_FALSE(claims.nextNeverComes());  // a stop is no end: block 1 may still come
}

}  // namespace
}  // namespace tabulo
