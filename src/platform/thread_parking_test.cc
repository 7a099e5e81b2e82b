// The parking limit is one deadline on the monotonic clock for every group
// a stop waits for, however long each wait's own sleeps take.
#include "platform/thread_parking.h"

#include <gtest/gtest.h>

#include "platform/thread.h"

namespace tabulo::platform {
namespace {

TEST(ThreadParking, GroupsThatNeverParkShareOneDeadline) {
  ParkingGroup commands;
  ParkingGroup helpers;
  const uint64_t start = monotonicMilliseconds();
  setParkingDeadline(start + 300);
  EXPECT_FALSE(commands.waitUntilParked(2));
  EXPECT_FALSE(helpers.waitUntilParked(1));
  const uint64_t took = monotonicMilliseconds() - start;
  setParkingDeadline(0);
  EXPECT_GE(took, 300u);
  // Both waits together, not 300 ms each (nor rounds of a timer tick).
  EXPECT_LT(took, 550u);
  // Nothing to wait for: no wait at all.
  EXPECT_TRUE(commands.waitUntilParked(0));
}

}  // namespace
}  // namespace tabulo::platform
