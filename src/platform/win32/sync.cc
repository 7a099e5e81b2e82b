// Windows mutexes (critical sections, re-entrant like the platform mutex)
// and semaphores (kernel semaphores).
#include "platform/sync.h"

#include <windows.h>

#include <cstdlib>
#include <new>

namespace tabulo::platform {
namespace {

CRITICAL_SECTION* windowsSectionOf(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

HANDLE& windowsSemaphoreOf(unsigned char* storage) {
  return *reinterpret_cast<HANDLE*>(storage);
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
  HANDLE handle = CreateSemaphoreA(nullptr, initialCount, maximumCount, nullptr);
  if (handle == nullptr) std::abort();
  windowsSemaphoreOf(storage_) = handle;
}

Semaphore::~Semaphore() { CloseHandle(windowsSemaphoreOf(storage_)); }

void Semaphore::release(int32_t count) {
  // A release beyond the maximum fails and changes nothing; that is the
  // documented "dropped" part.
  ReleaseSemaphore(windowsSemaphoreOf(storage_), count, nullptr);
}

bool Semaphore::wait() {
  return WaitForSingleObject(windowsSemaphoreOf(storage_), INFINITE) == WAIT_OBJECT_0;
}

}  // namespace tabulo::platform
