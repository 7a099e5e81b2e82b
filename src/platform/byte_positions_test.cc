/*
 * Holds every path of the byte and unit scans that the processor can run against simple loops that
 * work out the same answer one element at a time. Each test fills buffers from a seeded generator,
 * then slides a window of every length over many starts, so that whole steps, partial tails and
 * unaligned loads all occur. The windows lie inside larger buffers, which lets data beyond a
 * window's end expose a path that counts it. The paths are called by name through the By
 * functions; the last test also compares the two-value and three-value classifications on the
 * default path.
 */
#include "platform/byte_positions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tabulo::platform {
namespace {

// Every path that this processor runs.
std::vector<BytePositionsPath> availablePaths() {
  // The word path needs no check, so there is something to test on every machine. The others are
  // asked for first, since the By functions do not check.
  std::vector<BytePositionsPath> paths = {BytePositionsPath::kWord};
  for (const BytePositionsPath path : {BytePositionsPath::kSse2, BytePositionsPath::kAvx2}) {
    if (bytePositionsPathAvailable(path)) paths.push_back(path);
  }
  return paths;
}

// Every path the processor can run, against a plain loop, over every start
// and length of random buffers: few and many hits, zero bytes and high bytes
// anywhere, also just past the end (which must not count).
TEST(BytePositions, EveryPathAgreesWithAPlainLoop) {
  const std::vector<BytePositionsPath> paths = availablePaths();
  // The constant seed makes the same buffers on each run with the same library, so a failure can
  // be repeated.
  std::mt19937 random(31);
  // Sized for the worst case, a run of 150 hits, plus the slots that a pass may overwrite after
  // its last offset.
  std::vector<uint32_t> positions(150 + kBytePositionsSpareRoom);
  for (int round = 0; round < 60; ++round) {
    // Mostly letters; TABs, zeros and high bytes now rare, now frequent.
    const int spread = round % 3 == 0 ? 6 : 60;
    // The slack bytes are filled at random like the rest. They keep the over-long last read inside
    // the buffer and also put hits just past the end of the run.
    std::vector<unsigned char> bytes(150 + kBytePositionsReadSlack);
    for (unsigned char& byte : bytes) {
      const int pick = std::uniform_int_distribution<int>(0, spread)(random);
      // A spread of 6 makes each special kind about one byte in seven, and 60 makes it one in 61.
      // A pick of 2 gives 0x80 + 74 = 0xCA, the one high byte used here.
      byte = pick == 0 ? '\t' : pick == 1 ? 0 : pick == 2 ? 0x80 + pick * 37 % 128 : 'a' + pick % 26;
    }
    for (uint32_t from = 0; from < 150; from += 1 + round % 5) {
      // Starts at length 0, so the empty run is covered, and stops at 150, so the slack bytes are
      // never part of a run.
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
          // Only the first `count` slots are compared. Those after them may hold leftovers of this
          // pass or of an earlier one, as the vector is reused uncleared.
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

namespace tabulo::platform {
namespace {

// The groups of every path against a byte loop, for runs of every length up
// to a few groups and from every start (so that no path may read or mark
// anything past the run).
TEST(BytePositions, EveryPathClassifiesGroupsAsAPlainLoop) {
  const std::vector<BytePositionsPath> paths = availablePaths();
  std::mt19937 random(32);
  for (int round = 0; round < 20; ++round) {
    // With 6, the picks 0 to 4 are all special and only 5 and 6 give letters, so most groups are
    // crowded; with 60 they are sparse.
    const int spread = round % 2 == 0 ? 6 : 60;
    // No slack is added, unlike the test of the positions, because classification promises to read
    // nothing past the run.
    std::vector<unsigned char> bytes(300);
    for (unsigned char& byte : bytes) {
      const int pick = std::uniform_int_distribution<int>(0, spread)(random);
      byte = pick == 0   ? '\t'
             : pick == 1 ? '\n'
             : pick == 2 ? 0
             : pick == 3 ? 0xC3
             : pick == 4 ? '"'
                         : 'a' + pick % 26;
    }
    for (size_t from = 0; from < 70; from += 1 + round % 3) {
      for (size_t count = 0; from + count <= bytes.size(); ++count) {
        // Rounds up to started groups: a count of 64 gives one and 65 gives two. Bits from `count`
        // on stay 0 here, so comparing whole words also checks that no path marks anything past
        // the run.
        std::vector<ByteGroupBits> expected((count + 63) / 64);
        for (size_t i = 0; i < count; ++i) {
          const unsigned char byte = bytes[from + i];
          const uint64_t bit = uint64_t{1} << (i % 64);
          if (byte == '\t') expected[i / 64].first |= bit;
          if (byte == '\n') expected[i / 64].second |= bit;
          if (byte == '"') expected[i / 64].third |= bit;
          if (byte == 0 || byte > 0x7F) expected[i / 64].unusual |= bit;
        }
        for (const BytePositionsPath path : paths) {
          std::vector<ByteGroupBits> got(expected.size());
          classifyByteGroupsBy(path, bytes.data() + from, count, '\t', '\n', '"', got.data());
          for (size_t g = 0; g < got.size(); ++g) {
            ASSERT_EQ(got[g].third, expected[g].third) << "path " << static_cast<int>(path) << " count " << count;
            ASSERT_EQ(got[g].first, expected[g].first) << "path " << static_cast<int>(path) << " count " << count;
            ASSERT_EQ(got[g].second, expected[g].second) << "path " << static_cast<int>(path) << " count " << count;
            ASSERT_EQ(got[g].unusual, expected[g].unusual) << "path " << static_cast<int>(path) << " count " << count;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tabulo::platform

namespace tabulo::platform {
namespace {

// The same for units: TAB, LF, zero, units on both sides of U+00FF.
TEST(BytePositions, EveryPathClassifiesUnitGroupsAsAPlainLoop) {
  const std::vector<BytePositionsPath> paths = availablePaths();
  // 0x0909, 0x0A0A and 0x2222 repeat the bytes of TAB, LF and the quote, so a comparison by bytes
  // would mark them wrongly. U+00FF and U+0100 stand on either side of the limit for `unusual`.
  // The zero unit is appended separately, making eleven entries.
  const std::u16string pool = std::u16string(u"\t\na\u00FF\u0100\u0909\u0A0A\uFFFF\"\u2222", 10) + u'\0';
  std::mt19937 random(33);
  for (int round = 0; round < 20; ++round) {
    std::u16string units(300, u'x');
    for (char16_t& unit : units) {
      // Replaces about one unit in three in even rounds and one in 21 in odd ones; the others stay
      // 'x', which belongs to no class.
      if (std::uniform_int_distribution<int>(0, round % 2 == 0 ? 2 : 20)(random) == 0) {
        unit = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)];
      }
    }
    for (size_t from = 0; from < 70; from += 1 + round % 3) {
      // With up to 300 units from a start, a run spans as many as five groups, the last one
      // partial at most lengths.
      for (size_t count = 0; from + count <= units.size(); ++count) {
        std::vector<ByteGroupBits> expected((count + 63) / 64);
        for (size_t i = 0; i < count; ++i) {
          const char16_t unit = units[from + i];
          const uint64_t bit = uint64_t{1} << (i % 64);
          if (unit == u'\t') expected[i / 64].first |= bit;
          if (unit == u'\n') expected[i / 64].second |= bit;
          if (unit == u'"') expected[i / 64].third |= bit;
          if (unit == 0 || unit > 0xFF) expected[i / 64].unusual |= bit;
        }
        for (const BytePositionsPath path : paths) {
          std::vector<ByteGroupBits> got(expected.size());
          classifyUnitGroupsBy(path, units.data() + from, count, u'\t', u'\n', u'"', got.data());
          for (size_t g = 0; g < got.size(); ++g) {
            ASSERT_EQ(got[g].third, expected[g].third) << "path " << static_cast<int>(path) << " count " << count;
            ASSERT_EQ(got[g].first, expected[g].first) << "path " << static_cast<int>(path) << " count " << count;
            ASSERT_EQ(got[g].second, expected[g].second) << "path " << static_cast<int>(path) << " count " << count;
            ASSERT_EQ(got[g].unusual, expected[g].unusual) << "path " << static_cast<int>(path) << " count " << count;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tabulo::platform

namespace tabulo::platform {
namespace {

// The parity of a value over bytes and over units, every path against a
// plain count, for runs of every length from every start; the two-value
// classifications against the three-value ones with the third left out.
TEST(BytePositions, EveryPathCountsTheParityOfAValue) {
  const std::vector<BytePositionsPath> paths = availablePaths();
  std::mt19937 random(34);
  for (int round = 0; round < 20; ++round) {
    const int spread = round % 2 == 0 ? 4 : 90;
    std::vector<unsigned char> bytes(200);
    std::u16string units(200, u'x');
    for (size_t i = 0; i < bytes.size(); ++i) {
      const int pick = std::uniform_int_distribution<int>(0, spread)(random);
      // The stop 0x1A is used only in the first two of every four rounds; in the others a pick of
      // 1 falls through to 'a', so long runs without a stop are tested too. 0xA2 is the quote 0x22
      // with the top bit set, which must not count.
      bytes[i] = pick == 0 ? '"' : pick == 1 && round % 4 < 2 ? 0x1A : pick == 2 ? 0xA2 : 'a';
      // A unit whose low byte is a quote is no quote.
      units[i] = pick == 0 ? u'"' : pick == 1 && round % 4 < 2 ? u'\x1A' : pick == 2 ? u'\u2222' : u'a';
    }
    for (size_t from = 0; from < 40; from += 1 + round % 3) {
      for (size_t count = 0; from + count <= bytes.size(); ++count) {
        // Bytes and units are counted separately, since the two overloads run different instances
        // of each path.
        size_t quotes = 0;
        bool stop = false;
        size_t unitQuotes = 0;
        bool unitStop = false;
        for (size_t i = from; i < from + count; ++i) {
          quotes += bytes[i] == '"';
          stop = stop || bytes[i] == 0x1A;
          unitQuotes += units[i] == u'"';
          unitStop = unitStop || units[i] == u'\x1A';
        }
        for (const BytePositionsPath path : paths) {
          // The pointer type selects the overload: this call tests the byte form, and the one for
          // `ofUnits` the 16-bit form.
          const ValueParity got = valueParityBy(path, bytes.data() + from, count, '"', 0x1A);
          ASSERT_EQ(got.odd, quotes % 2 == 1) << "path " << static_cast<int>(path) << " count " << count;
          ASSERT_EQ(got.any, quotes > 0) << "path " << static_cast<int>(path) << " count " << count;
          ASSERT_EQ(got.anyStop, stop) << "path " << static_cast<int>(path) << " count " << count;
          const ValueParity ofUnits = valueParityBy(path, units.data() + from, count, u'"', u'\x1A');
          ASSERT_EQ(ofUnits.odd, unitQuotes % 2 == 1) << "path " << static_cast<int>(path) << " count " << count;
          ASSERT_EQ(ofUnits.any, unitQuotes > 0) << "path " << static_cast<int>(path) << " count " << count;
          ASSERT_EQ(ofUnits.anyStop, unitStop) << "path " << static_cast<int>(path) << " count " << count;
        }
      }
    }
    // 200 bytes make (200 + 63) / 64 = 4 groups, of which the last holds only 8 bytes.
    std::vector<ByteGroupBits> two(4);
    std::vector<ByteGroupBits> three(4);
    classifyByteGroups(bytes.data(), bytes.size(), '"', 0x1A, two.data());
    classifyByteGroups(bytes.data(), bytes.size(), '"', 0x1A, 'a', three.data());
    for (size_t g = 0; g < two.size(); ++g) {
      ASSERT_EQ(two[g].third, 0u);
      ASSERT_EQ(two[g].first, three[g].first);
      ASSERT_EQ(two[g].second, three[g].second);
      ASSERT_EQ(two[g].unusual, three[g].unusual);
      // Shows that the third value was really looked for. It rests on an 'a' in every group, even
      // the last one of 8 bytes, so another seed or spread could make it fail with the code
      // unchanged.
      ASSERT_NE(three[g].third, 0u);
    }
  }
}

}  // namespace
}  // namespace tabulo::platform
