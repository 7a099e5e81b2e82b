// The row list against a vector doing the same appends: the entries come
// back in order across every move to a larger block, a failed allocation
// leaves the list as it was, and clear and shrink keep or give room back.
#include "engine/row_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <random>
#include <vector>

#include "support/allocation_failure.h"

namespace tabulo {
namespace {

using Entry = RowList::Entry;

Entry fakeRow(size_t index) { return reinterpret_cast<Entry>(uintptr_t{0x1000} + index * 4); }

void expectSame(const RowList& list, const std::vector<Entry>& expected) {
  ASSERT_EQ(list.size(), expected.size());
  ASSERT_LE(list.size(), list.capacity());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list[i], expected[i]) << "entry " << i;
}

TEST(RowList, AppendsInOrderAcrossGrowth) {
  // Batches of random sizes, from none to more than a huge page's worth of
  // entries at once, so that the list grows both by doubling and by the
  // size of one batch.
  std::mt19937 random(7);
  RowList list;
  std::vector<Entry> expected;
  for (int round = 0; round < 40; ++round) {
    const size_t count = round == 20 ? 400000 : random() % 5000;
    std::vector<Entry> batch;
    for (size_t i = 0; i < count; ++i) batch.push_back(fakeRow(expected.size() + i));
    list.append(batch.data(), batch.size());
    expected.insert(expected.end(), batch.begin(), batch.end());
  }
  expectSame(list, expected);
}

TEST(RowList, ReserveClearAndShrink) {
  RowList list;
  list.reserve(100000);
  const Entry* reserved = list.data();
  std::vector<Entry> rows;
  for (size_t i = 0; i < 100000; ++i) rows.push_back(fakeRow(i));
  list.append(rows.data(), rows.size());
  EXPECT_EQ(list.data(), reserved) << "appends within the reserved room do not move the list";
  expectSame(list, rows);

  const size_t room = list.capacity();
  list.clear();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.capacity(), room) << "a cleared list keeps its room for the next load";

  list.append(rows.data(), 10);
  list.shrinkWhenHalfEmpty();
  EXPECT_LT(list.capacity(), room);
  expectSame(list, std::vector<Entry>(rows.begin(), rows.begin() + 10));

  list.release();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.capacity(), 0u);
}

TEST(RowList, FailedGrowthLeavesTheListAsItWas) {
  RowList list;
  std::vector<Entry> rows;
  for (size_t i = 0; i < 1000; ++i) rows.push_back(fakeRow(i));
  list.append(rows.data(), rows.size());
  std::vector<Entry> more;
  for (size_t i = 0; i < 1000000; ++i) more.push_back(fakeRow(1000 + i));

  testing::failAllocation(1);
  EXPECT_THROW(list.append(more.data(), more.size()), std::bad_alloc);
  testing::failAllocation(0);
  expectSame(list, rows);

  // A shrink that cannot move keeps the list in its larger block.
  list.clear();
  list.append(rows.data(), 3);
  const size_t room = list.capacity();
  testing::failAllocation(1);
  list.shrinkWhenHalfEmpty();
  testing::failAllocation(0);
  EXPECT_EQ(list.capacity(), room);
  expectSame(list, std::vector<Entry>(rows.begin(), rows.begin() + 3));
}

}  // namespace
}  // namespace tabulo
