// Thread parking, shared by both backends: it only needs the platform's own
// sleep, window servicing and detach state.
#include "platform/thread_parking.h"

#include <atomic>

#include "platform/module_entry.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace tabulo::platform {
namespace {

std::atomic<bool> gParkingAsked{false};
std::atomic<uint64_t> gParkingDeadline{0};  // monotonic milliseconds; 0 until asked

}  // namespace

void askThreadsToPark() {
  setParkingDeadline(monotonicMilliseconds() + kParkWaitMilliseconds);
  gParkingAsked.store(true);
}

void setParkingDeadline(uint64_t monotonicMilliseconds) { gParkingDeadline.store(monotonicMilliseconds); }

bool parkingAsked() { return gParkingAsked.load(); }

void ParkingGroup::parkIfAsked() {
  if (!gParkingAsked.load()) return;
  parked_.fetch_add(1);
  for (;;) sleepMilliseconds(1000);
}

bool ParkingGroup::waitUntilParked(int32_t count) {
  uint64_t deadline = gParkingDeadline.load();
  if (deadline == 0) deadline = monotonicMilliseconds() + kParkWaitMilliseconds;
  while (parked_.load() < count) {
    if (processExiting() || monotonicMilliseconds() >= deadline) return false;
    serviceIncomingSends();
    sleepMilliseconds(1);
  }
  return true;
}

}  // namespace tabulo::platform
