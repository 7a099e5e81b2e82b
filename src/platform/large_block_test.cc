/*
 * Allocates blocks for sizes on and just past page and 2 MiB boundaries, touches both ends of
 * each, then moves it twice to check that ownership travels while the address stays.
 */
#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace tabulo::platform {
namespace {

TEST(LargeBlock, BlocksAreWholePagesThatStayPutAndMove) {
  const size_t hugePage = size_t{2} << 20;
  // Even a request for 0 bytes must give a non-null block, because its first byte is written
  // below.
  for (const size_t bytes : {size_t{0}, size_t{1}, size_t{4097}, hugePage, hugePage + 1,
                             size_t{5} << 20}) {
    LargeBlock block = LargeBlock::allocate(bytes);
    ASSERT_NE(block.data(), nullptr) << bytes;
    EXPECT_GE(block.size(), bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % 4096, 0u) << bytes;
    EXPECT_EQ(block.size() % 4096, 0u) << bytes;
    // Every byte is there to write and read back.
    block.data()[0] = 1;
    block.data()[block.size() - 1] = 2;
    unsigned char* const data = block.data();
    LargeBlock moved = std::move(block);
    // The source must end up empty, or both destructors would free the same mapping.
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0u);
    ASSERT_EQ(moved.data(), data);
    EXPECT_EQ(moved.data()[0] + moved.data()[moved.size() - 1], 3);
    LargeBlock other = LargeBlock::allocate(1);
    other = std::move(moved);  // frees the block it held
    EXPECT_EQ(other.data(), data);
  }
}

}  // namespace
}  // namespace tabulo::platform
