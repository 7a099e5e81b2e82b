#include "platform/byte_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace tabulo::platform {
namespace {

// The platform's search against the C library's, over every start and length
// of buffers with few and many hits, high bytes and zero bytes among them.
TEST(ByteSearch, FindsWhatMemchrFinds) {
  std::mt19937 random(77);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(40, '\0');
    const int spread = round % 2 == 0 ? 4 : 256;
    for (char& byte : bytes) {
      byte = static_cast<char>(std::uniform_int_distribution<int>(0, spread - 1)(random) * (256 / spread));
    }
    for (const char value : {'\0', '\n', '\x1A', '\x80', '\xC0', '\xFF'}) {
      for (size_t from = 0; from <= bytes.size(); ++from) {
        for (size_t count = 0; from + count <= bytes.size(); ++count) {
          const void* expected = std::memchr(bytes.data() + from, value, count);
          ASSERT_EQ(findByte(bytes.data() + from, count, value), expected)
              << "round " << round << " from " << from << " count " << count;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tabulo::platform
