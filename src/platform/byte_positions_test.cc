#include "platform/byte_positions.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tabulo::platform {
namespace {

// Every path the processor can run, against a plain loop, over every start
// and length of random buffers: few and many hits, zero bytes and high bytes
// anywhere, also just past the end (which must not count).
TEST(BytePositions, EveryPathAgreesWithAPlainLoop) {
  std::vector<BytePositionsPath> paths = {BytePositionsPath::kWord};
  for (const BytePositionsPath path : {BytePositionsPath::kSse2, BytePositionsPath::kAvx2}) {
    if (bytePositionsPathAvailable(path)) paths.push_back(path);
  }
  std::mt19937 random(31);
  std::vector<uint32_t> positions(150 + kBytePositionsSpareRoom);
  for (int round = 0; round < 60; ++round) {
    // Mostly letters; TABs, zeros and high bytes now rare, now frequent.
    const int spread = round % 3 == 0 ? 6 : 60;
    std::vector<unsigned char> bytes(150 + kBytePositionsReadSlack);
    for (unsigned char& byte : bytes) {
      const int pick = std::uniform_int_distribution<int>(0, spread)(random);
      byte = pick == 0 ? '\t' : pick == 1 ? 0 : pick == 2 ? 0x80 + pick * 37 % 128 : 'a' + pick % 26;
    }
    for (uint32_t from = 0; from < 150; from += 1 + round % 5) {
      for (uint32_t length = 0; from + length <= 150; ++length) {
        std::vector<uint32_t> expected;
        bool zero = false;
        bool high = false;
        for (uint32_t i = 0; i < length; ++i) {
          const unsigned char byte = bytes[from + i];
          if (byte == '\t') expected.push_back(i);
          zero = zero || byte == 0;
          high = high || byte > 0x7F;
        }
        for (const BytePositionsPath path : paths) {
          const BytePositions got =
              listBytePositionsBy(path, bytes.data() + from, length, '\t', positions.data());
          const std::vector<uint32_t> listed(positions.begin(), positions.begin() + got.count);
          ASSERT_EQ(listed, expected) << "path " << static_cast<int>(path) << " from " << from
                                      << " length " << length;
          ASSERT_EQ(got.anyZero, zero) << "path " << static_cast<int>(path);
          ASSERT_EQ(got.anyAbove7F, high) << "path " << static_cast<int>(path);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tabulo::platform
