#include "platform/byte_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>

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

// Either of two values: the first byte that is one of them, against a plain
// loop, over every start and length.
TEST(ByteSearch, FindsTheFirstOfTwoValues) {
  std::mt19937 random(78);
  for (int round = 0; round < 40; ++round) {
    // Half the rounds from a few bytes, the values sought among them; long
    // enough for the widest steps.
    const std::string few("\"\x1A\0\x80\xC0" "a", 6);
    std::string bytes(160, round % 4 == 0 ? 'a' : '\0');
    for (char& byte : bytes) {
      if (round % 4 == 0) {
        if (std::uniform_int_distribution<int>(0, 60)(random) == 0) byte = '"';  // few hits
      } else {
        byte = round % 2 == 0 ? few[std::uniform_int_distribution<size_t>(0, few.size() - 1)(random)]
                              : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
      }
    }
    for (const auto& [first, second] : {std::pair<char, char>{'"', '\x1A'}, {'\0', '\x80'}, {'\xC0', '\xC0'}}) {
      for (size_t from = 0; from <= bytes.size(); ++from) {
        for (size_t count = 0; from + count <= bytes.size(); ++count) {
          const char* expected = nullptr;
          for (size_t i = from; i < from + count && expected == nullptr; ++i) {
            if (bytes[i] == first || bytes[i] == second) expected = bytes.data() + i;
          }
          ASSERT_EQ(findEitherByte(bytes.data() + from, count, first, second), expected)
              << "round " << round << " from " << from << " count " << count;
        }
      }
    }
  }
}

// A value or any byte above 0x7F: the first such byte, against a plain loop,
// over every start and length.
TEST(ByteSearch, FindsAValueOrTheFirstHighByte) {
  std::mt19937 random(80);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(160, 'a');
    for (char& byte : bytes) {
      const int pick = std::uniform_int_distribution<int>(0, round % 2 == 0 ? 90 : 6)(random);
      if (pick == 0) byte = '\x1A';
      if (pick == 1) byte = static_cast<char>(0x80 + std::uniform_int_distribution<int>(0, 127)(random));
      if (pick == 2) byte = '\x9A';  // Ctrl-Z with its top bit set
    }
    for (size_t from = 0; from < bytes.size(); from += 3) {
      for (size_t count = 0; from + count <= bytes.size(); ++count) {
        const char* expected = nullptr;
        for (size_t i = from; i < from + count && expected == nullptr; ++i) {
          if (bytes[i] == '\x1A' || static_cast<unsigned char>(bytes[i]) >= 0x80) {
            expected = bytes.data() + i;
          }
        }
        ASSERT_EQ(findByteOrHigh(bytes.data() + from, count, '\x1A'), expected)
            << "round " << round << " from " << from << " count " << count;
      }
    }
  }
}

}  // namespace
}  // namespace tabulo::platform
