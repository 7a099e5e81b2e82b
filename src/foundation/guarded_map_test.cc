/*
 * Exercises a hash map that chains its entries in buckets, and the small linked lists beside it.
 * The cases fix the walk order (bucket by bucket, newest entry first), the reuse and release of
 * storage, and a walk that goes on while entries are removed. Cases that use lookup, valueSlot or
 * remove hold the map's mutex throughout; those built on set, find and erase take no lock
 * themselves. A long random run compares the map with a simple model.
 */
#include "foundation/guarded_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/lists.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

using Map = TextMap<int>;

// Collects the keys in walk order. nextEntry moves the position on by itself, and its false result
// ends the loop too.
std::vector<std::string> walk(Map& map) {
  std::vector<std::string> keys;
  Map::Position position = map.firstPosition();
  WideString key;
  while (!position.atEnd() && map.nextEntry(&position, &key, nullptr)) {
    keys.push_back(testing::utf8(key));
  }
  return keys;
}

TEST(GuardedMap, NewMapIsEmptyAndStillHashes) {
  Map map;
  EXPECT_EQ(map.entryCount(), 0);
  EXPECT_TRUE(map.firstPosition().atEnd());
  platform::MutexLock lock(map.mutex());
  // 99 lies outside the buckets 0 to 16, so the check below passes only if lookup stores the
  // bucket even for a missing key.
  uint32_t bucket = 99;
  EXPECT_EQ(map.lookup(WideString(u"a"), &bucket), nullptr);
  EXPECT_EQ(bucket, 97u % 17u);
}

TEST(GuardedMap, IterationIsBucketOrderNewestFirst) {
  Map map;
  map.set(WideString(u"a"), 1);
  map.set(WideString(u"b"), 2);
  map.set(WideString(u"r"), 3);
  // a is 97 and r is 114, both 12 modulo 17, while b gives 13. So r, the newer one in bucket 12,
  // comes before a, and b follows.
  EXPECT_EQ(walk(map), (std::vector<std::string>{"r", "a", "b"}));
  map.set(WideString(u"a"), 4);  // an existing key keeps its place
  EXPECT_EQ(walk(map), (std::vector<std::string>{"r", "a", "b"}));
  int value = 0;
  EXPECT_TRUE(map.find(WideString(u"a"), &value));
  EXPECT_EQ(value, 4);
  EXPECT_FALSE(map.find(WideString(u"A"), &value));  // exact keys
}

TEST(GuardedMap, BlocksAndBucketsComeAndGo) {
  Map map;
  platform::MutexLock lock(map.mutex());
  for (int i = 0; i < 11; ++i) *map.valueSlot(WideString(std::u16string(1, u'a' + i).c_str())) = i;
  EXPECT_EQ(map.blockCount(), 2);
  // A removed entry's node is the next one reused.
  auto* removed = map.lookup(WideString(u"c"));
  EXPECT_TRUE(map.remove(WideString(u"c")));
  // zz hashes to 122 * 33 + 122 = 4148, bucket 0, while c sat in bucket 14, so the reused node
  // changes chains.
  map.valueSlot(WideString(u"zz"));
  EXPECT_EQ(map.lookup(WideString(u"zz")), removed);
  for (int i = 0; i < 11; ++i) map.remove(WideString(std::u16string(1, u'a' + i).c_str()));
  map.remove(WideString(u"zz"));
  EXPECT_EQ(map.countLocked(), 0);
  EXPECT_FALSE(map.hasBuckets());
  EXPECT_EQ(map.blockCount(), 0);
  map.valueSlot(WideString(u"again"));
  EXPECT_TRUE(map.hasBuckets());
  EXPECT_EQ(map.blockCount(), 1);
}

TEST(GuardedMap, IntegerKeysUseShiftedBuckets) {
  IntegerMap<int> map;
  map.set(5u, 1);    // bucket 0
  map.set(16u, 2);   // bucket 1
  map.set(3u, 3);    // bucket 0, newer
  std::vector<uint32_t> keys;
  IntegerMap<int>::Position position = map.firstPosition();
  uint32_t key;
  while (!position.atEnd() && map.nextEntry(&position, &key, nullptr)) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<uint32_t>{3u, 5u, 16u}));
}

TEST(GuardedMap, WalkSurvivesRemovalBetweenSteps) {
  Map map;
  for (const char16_t* k : {u"a", u"b", u"c", u"d"}) map.set(WideString(k), 0);
  Map::Position position = map.firstPosition();
  WideString key;
  ASSERT_TRUE(map.nextEntry(&position, &key, nullptr));
  // The walk has handed out a (bucket 12), so b (bucket 13) is next. Removing b first takes away
  // the very entry the walk would go to.
  map.erase(WideString(u"b"));
  map.erase(WideString(u"c"));
  map.erase(WideString(u"d"));
  map.erase(WideString(u"a"));
  EXPECT_FALSE(map.nextEntry(&position, &key, nullptr));
  EXPECT_TRUE(position.atEnd());
}

// Many keys, added and removed at random: every lookup and the walk order
// match a model of the 17 chains (newest first), through the index's growth
// and the moves of its removals.
TEST(GuardedMap, ManyKeysKeepTheChainOrderAndAreFound) {
  Map map;
  std::vector<std::vector<std::string>> chains(17);
  std::vector<std::string> pool;
  // 7919 and 3001 share no factor, so the 3000 keys are distinct but come in scrambled number
  // order.
  for (int i = 0; i < 3000; ++i) pool.push_back("alias" + std::to_string(i * 7919 % 3001));
  uint32_t seed = 12345;
  // The fixed seed makes a failure repeatable. The shift drops the low bits, which repeat with
  // short periods in a generator modulo a power of two.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  auto chainOf = [](const std::string& key) {
    uint32_t h = 0;
    for (char c : key) h = h * 33u + static_cast<unsigned char>(c);
    return h % 17;
  };
  for (int round = 0; round < 20; ++round) {
    for (int step = 0; step < 1000; ++step) {
      const std::string& key = pool[next() % pool.size()];
      std::vector<std::string>& chain = chains[chainOf(key)];
      const auto at = std::find(chain.begin(), chain.end(), key);
      const WideString wide(testing::utf16(key).c_str());
      // Two steps in three set and one erases, so the map settles near 2000 of the 3000 keys.
      if (next() % 3 != 0) {
        map.set(wide, step);
        if (at == chain.end()) chain.insert(chain.begin(), key);
      } else {
        EXPECT_EQ(map.erase(wide), at != chain.end()) << key;
        if (at != chain.end()) chain.erase(at);
      }
    }
    std::vector<std::string> expected;
    for (const auto& chain : chains) expected.insert(expected.end(), chain.begin(), chain.end());
    ASSERT_EQ(walk(map), expected) << "round " << round;
    for (const std::string& key : pool) {
      const bool held = std::find(expected.begin(), expected.end(), key) != expected.end();
      EXPECT_EQ(map.find(WideString(testing::utf16(key).c_str()), nullptr), held) << key;
    }
  }
}

TEST(Lists, PopOnEmptyAndBothEnds) {
  StringList strings;
  EXPECT_TRUE(strings.popFront().isEmpty());
  strings.pushBack(WideString(u"x"));
  strings.pushBack(WideString(u"y"));
  EXPECT_EQ(testing::utf8(strings.popFront()), "x");
  EXPECT_EQ(strings.count(), 1);
  PointerList pointers;
  EXPECT_EQ(pointers.popFront(), nullptr);
  EXPECT_EQ(pointers.popBack(), nullptr);
  int a = 0;
  pointers.pushBack(&a);
  // With a single node, popping at either end must reset both ends, or the next push would link to
  // a freed node.
  EXPECT_EQ(pointers.popBack(), &a);
  EXPECT_TRUE(pointers.isEmpty());
  pointers.pushBack(&a);
  EXPECT_EQ(pointers.popFront(), &a);
  EXPECT_EQ(pointers.count(), 0);
}

}  // namespace
}  // namespace tabulo
