// The POSIX backend's promise beyond the contract: blocks of 2 MiB or more
// start on a 2 MiB boundary, where huge pages can back them.
#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tabulo::platform {
namespace {

TEST(PosixLargeBlock, BlocksOfAHugePageOrMoreAreAlignedToOne) {
  const size_t hugePage = size_t{2} << 20;
  for (const size_t bytes : {hugePage, hugePage + 1, size_t{62} << 20}) {
    const LargeBlock block = LargeBlock::allocate(bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % hugePage, 0u) << bytes;
    EXPECT_EQ(block.size() % hugePage, 0u) << bytes;
    block.data()[block.size() - 1] = 1;
  }
}

}  // namespace
}  // namespace tabulo::platform
