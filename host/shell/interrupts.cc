/*
 * Keeps one process-wide flag, not a count: several raises before takeInterrupt() yield a single
 * true, and the exchange clears it atomically.
 */
#include "host/shell/interrupts.h"

#include <atomic>

namespace tabulo::shell {
namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "raised from a signal handler");

}  // namespace

void raiseInterrupt() { gInterrupted.store(true); }

bool takeInterrupt() { return gInterrupted.exchange(false); }

bool interruptPending() { return gInterrupted.load(); }

}  // namespace tabulo::shell
