/*
 * Checks the SSE2 and AVX2 searches directly, not through the pointer chosen at start. Each test
 * fills 200-byte strings with random hits, then compares the vector result for many starts and
 * lengths with that of a simple loop. Both must return the same pointer, or null when the range
 * holds no hit.
 */
#include "platform/posix/byte_search_paths.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tabulo::platform {
namespace {

#if defined(__x86_64__) || defined(__SSE2__)
// Each vector path of the search for either of two bytes against a plain
// loop, whichever of them the processor makes findEitherByte use.
TEST(PosixByteSearch, EveryVectorPathFindsTheFirstOfTwoValues) {
  using Search = const char* (*)(const char*, size_t, char, char);
  std::vector<Search> paths = {findEitherSse2};
  // The AVX2 path joins only where the processor can execute it; elsewhere the test covers SSE2
  // alone.
  if (processorHasAvx2()) paths.push_back(findEitherAvx2);
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(79);
  for (const Search search : paths) {
    for (int round = 0; round < 30; ++round) {
      std::string bytes(200, 'a');
      for (char& byte : bytes) {
        // Even rounds draw from 81 values, so hits are rare and the 64-byte loops get past whole
        // blocks; odd rounds draw from 5, which crowds hits and decoys together.
        const int pick = std::uniform_int_distribution<int>(0, round % 2 == 0 ? 80 : 4)(random);
        if (pick == 0) byte = '"';
        if (pick == 1) byte = '\x1A';
        if (pick == 2) byte = '\xA2';  // '"' with its top bit set
      }
      // Steps of 3 vary the alignment of the start, and the counts from 0 up reach every tail
      // length. Hits lying beyond `count` must not be reported.
      for (size_t from = 0; from < bytes.size(); from += 3) {
        for (size_t count = 0; from + count <= bytes.size(); ++count) {
          const char* expected = nullptr;
          for (size_t i = from; i < from + count && expected == nullptr; ++i) {
            if (bytes[i] == '"' || bytes[i] == '\x1A') expected = bytes.data() + i;
          }
          ASSERT_EQ(search(bytes.data() + from, count, '"', '\x1A'), expected)
              << "round " << round << " from " << from << " count " << count;
        }
      }
    }
  }
}

// The same for a value or any byte above 0x7F.
TEST(PosixByteSearch, EveryVectorPathFindsAValueOrAHighByte) {
  using Search = const char* (*)(const char*, size_t, char);
  std::vector<Search> paths = {findByteOrHighSse2};
  if (processorHasAvx2()) paths.push_back(findByteOrHighAvx2);
  std::mt19937 random(81);
  for (const Search search : paths) {
    for (int round = 0; round < 30; ++round) {
      std::string bytes(200, 'a');
      for (char& byte : bytes) {
        const int pick = std::uniform_int_distribution<int>(0, round % 2 == 0 ? 80 : 4)(random);
        if (pick == 0) byte = '\x1A';
        if (pick == 1) byte = '\xC3';
        // Here this byte is a real hit because of its top bit, whereas '\xA2' in the test above
        // must be passed over.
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
          ASSERT_EQ(search(bytes.data() + from, count, '\x1A'), expected)
              << "round " << round << " from " << from << " count " << count;
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace tabulo::platform
