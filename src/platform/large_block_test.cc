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

// Pages given back after the bytes in use leave those bytes as they were,
// and the block whole: every page after them can be written and read again.
TEST(LargeBlock, PagesDroppedAfterTheBytesInUseComeBackWhenTouched) {
  for (const size_t used : {size_t{0}, size_t{1}, size_t{5000}, (size_t{2} << 20) + 3}) {
    LargeBlock block = LargeBlock::allocate(size_t{5} << 20);
    for (size_t i = 0; i < block.size(); i += 512) {
      block.data()[i] = static_cast<unsigned char>(i >> 9);
    }
    block.dropPagesFrom(used);
    for (size_t i = 0; i < used; i += 512) {
      ASSERT_EQ(block.data()[i], static_cast<unsigned char>(i >> 9)) << used << " " << i;
    }
    for (size_t i = used; i < block.size(); i += 4096) block.data()[i] = 7;
    EXPECT_EQ(block.data()[block.size() - 4096 + (used % 4096)], 7) << used;
    block.allowHugePagesAgain();  // for a block filled anew: it stays as it is
    EXPECT_EQ(block.data()[block.size() - 4096 + (used % 4096)], 7) << used;
    block.dropPagesFrom(block.size() + 1);  // nothing after the block: nothing happens
  }
}

}  // namespace
}  // namespace tabulo::platform
