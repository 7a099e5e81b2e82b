// POSIX mutexes (recursive pthread mutexes) and semaphores (a counter under a
// mutex and a condition variable).
#include "platform/sync.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

namespace tabulo::platform {
namespace {

// Lives inside Semaphore's storage_. The mutex guards count, which release caps at maximum and
// wait lowers only while it is above 0.
struct PosixSemaphore {
  pthread_mutex_t mutex;
  pthread_cond_t available;
  int32_t count;
  int32_t maximum;
};

// These pthread calls return their error number instead of setting errno; a failure ends the
// process rather than letting it run on without the lock.
void posixCheck(int result) {
  if (result != 0) std::abort();
}

pthread_mutex_t* posixMutexOf(unsigned char* storage) {
  return reinterpret_cast<pthread_mutex_t*>(storage);
}

PosixSemaphore* posixSemaphoreOf(unsigned char* storage) {
  return reinterpret_cast<PosixSemaphore*>(storage);
}

}  // namespace

Mutex::Mutex() {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(storage_));
  pthread_mutexattr_t attributes;
  posixCheck(pthread_mutexattr_init(&attributes));
  // Recursive, so the owning thread may lock again; it must unlock as many times before another
  // thread gets in.
  posixCheck(pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE));
  posixCheck(pthread_mutex_init(new (storage_) pthread_mutex_t, &attributes));
  pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex() { pthread_mutex_destroy(posixMutexOf(storage_)); }
void Mutex::lock() { posixCheck(pthread_mutex_lock(posixMutexOf(storage_))); }
void Mutex::unlock() { posixCheck(pthread_mutex_unlock(posixMutexOf(storage_))); }

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount) {
  static_assert(sizeof(PosixSemaphore) <= sizeof(storage_));
  auto* s = new (storage_) PosixSemaphore;
  posixCheck(pthread_mutex_init(&s->mutex, nullptr));
  posixCheck(pthread_cond_init(&s->available, nullptr));
  s->count = initialCount;
  s->maximum = maximumCount;
}

Semaphore::~Semaphore() {
  PosixSemaphore* s = posixSemaphoreOf(storage_);
  pthread_cond_destroy(&s->available);
  pthread_mutex_destroy(&s->mutex);
}

void Semaphore::release(int32_t count) {
  PosixSemaphore* s = posixSemaphoreOf(storage_);
  posixCheck(pthread_mutex_lock(&s->mutex));
  // Added in 64 bits so that a large count cannot overflow before the cap. With count 3, maximum 4
  // and a release of 2, next is 5 and 4 is stored.
  const int64_t next = static_cast<int64_t>(s->count) + count;
  s->count = next > s->maximum ? s->maximum : static_cast<int32_t>(next);
  // One release can admit several waiters, so all are woken; those that find count at 0 again go
  // back to waiting.
  pthread_cond_broadcast(&s->available);
  posixCheck(pthread_mutex_unlock(&s->mutex));
}

void Semaphore::wait() {
  PosixSemaphore* s = posixSemaphoreOf(storage_);
  posixCheck(pthread_mutex_lock(&s->mutex));
  while (s->count <= 0) pthread_cond_wait(&s->available, &s->mutex);
  // The mutex has been held since the loop saw a positive count, so no other waiter can take the
  // same unit.
  --s->count;
  posixCheck(pthread_mutex_unlock(&s->mutex));
}

}  // namespace tabulo::platform
