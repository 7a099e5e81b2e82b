// Windows mutexes (critical sections, re-entrant like the platform mutex)
// and semaphores (a count under a slim reader/writer lock with a condition
// variable, as the POSIX backend's).
//
// A semaphore needs no kernel object: every call hands one over, so a
// kernel semaphore cost a creation, a release, a wait and a close per call,
// each a trip into the kernel (under Wine, to its server: about 75 µs
// each). Creating and destroying this one costs nothing, and release and
// wait enter the system only when a thread has to sleep or be woken.
#include "platform/sync.h"

#include <windows.h>

#include <cstdlib>
#include <new>

namespace tabulo::platform {
namespace {

CRITICAL_SECTION* windowsSectionOf(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

struct WindowsSemaphore {
  SRWLOCK lock;
  CONDITION_VARIABLE available;
  int32_t count;    // guarded by lock
  int32_t maximum;  // constant
};

WindowsSemaphore* windowsSemaphoreOf(unsigned char* storage) {
  return reinterpret_cast<WindowsSemaphore*>(storage);
}

}  // namespace

Mutex::Mutex() {
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof(storage_));
  InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

Mutex::~Mutex() { DeleteCriticalSection(windowsSectionOf(storage_)); }
void Mutex::lock() { EnterCriticalSection(windowsSectionOf(storage_)); }
void Mutex::unlock() { LeaveCriticalSection(windowsSectionOf(storage_)); }

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount) {
  static_assert(sizeof(WindowsSemaphore) <= sizeof(storage_));
  auto* s = new (storage_) WindowsSemaphore;
  InitializeSRWLock(&s->lock);
  InitializeConditionVariable(&s->available);
  s->count = initialCount;
  s->maximum = maximumCount;
}

// Slim locks and condition variables hold no resources.
Semaphore::~Semaphore() = default;

void Semaphore::release(int32_t count) {
  WindowsSemaphore* s = windowsSemaphoreOf(storage_);
  AcquireSRWLockExclusive(&s->lock);
  const int64_t next = static_cast<int64_t>(s->count) + count;
  s->count = next > s->maximum ? s->maximum : static_cast<int32_t>(next);
  // Woken under the lock: a waiter may destroy the semaphore as soon as it
  // returns, which it can only do after taking the lock again.
  WakeAllConditionVariable(&s->available);
  ReleaseSRWLockExclusive(&s->lock);
}

void Semaphore::wait() {
  WindowsSemaphore* s = windowsSemaphoreOf(storage_);
  AcquireSRWLockExclusive(&s->lock);
  while (s->count <= 0) SleepConditionVariableSRW(&s->available, &s->lock, INFINITE, 0);
  --s->count;
  ReleaseSRWLockExclusive(&s->lock);
}

}  // namespace tabulo::platform
