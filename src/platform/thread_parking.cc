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

}  // namespace

void askThreadsToPark() { gParkingAsked.store(true); }

bool parkingAsked() { return gParkingAsked.load(); }

void ParkingGroup::parkIfAsked() {
  if (!gParkingAsked.load()) return;
  parked_.fetch_add(1);
  for (;;) sleepMilliseconds(1000);
}

bool ParkingGroup::waitUntilParked(int32_t count, uint32_t milliseconds) {
  for (uint32_t waited = 0; parked_.load() < count; ++waited) {
    if (waited >= milliseconds || processExiting()) return false;
    serviceIncomingSends();
    sleepMilliseconds(1);
  }
  return true;
}

}  // namespace tabulo::platform
