// Mutexes and semaphores.
//
// Mutex is re-entrant for the thread that holds it, as the platform mutex of
// Windows is, and is taken with an unlimited wait. Semaphore is a counting
// semaphore with a maximum count. Both keep their operating-system object in
// opaque storage so that no system header is needed here; each backend
// checks that its object fits.
//
// Neither type is copyable or movable. A failure of the underlying system
// call is impossible in correct use and aborts the process.
#ifndef TABULO_PLATFORM_SYNC_H_
#define TABULO_PLATFORM_SYNC_H_

#include <cstdint>

#include "platform/thread_annotations.h"

namespace tabulo::platform {

class TABULO_CAPABILITY("mutex") Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() TABULO_ACQUIRE();
  void unlock() TABULO_RELEASE();

 private:
  alignas(16) unsigned char storage_[64];
};

// Holds a Mutex for the lifetime of the object; releases it also when the
// scope is left by an exception.
class TABULO_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TABULO_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() TABULO_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

class Semaphore {
 public:
  Semaphore(int32_t initialCount, int32_t maximumCount);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Adds `count` to the semaphore; the part beyond the maximum is dropped.
  void release(int32_t count = 1);
  // Waits without limit until the count is positive, then lowers it by one.
  // Cannot fail.
  void wait();

 private:
  alignas(16) unsigned char storage_[128];
};

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_SYNC_H_
