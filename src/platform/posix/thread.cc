// POSIX threads. A suspended thread is a real pthread that waits at a start
// gate until resumeThread opens it.
//
// Handle ownership: the ThreadHandle record is shared by the thread and the
// holder of the handle. closeThread hands the record to the reap list;
// the record is freed only after the thread has been joined (by
// reapClosedThreads, or opportunistically once it has ended), so the thread
// may read its record until its very last instruction.
//
// Threads created with keepsModuleLoaded are listed from their creation on,
// not only once closed: reapClosedThreads joins every one of them, so a
// module that stops never unmaps code that such a thread still runs, even in
// the last instructions before it would have closed its own handle.
#include "platform/thread.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace tabulo::platform {

struct ThreadHandle {
  pthread_t thread;
  bool spreadOut;  // placed away from its creator's processor: widen once it runs
  cpu_set_t widenTo;  // with spreadOut: the creator's processors when it placed the thread
  pthread_mutex_t gateMutex;
  pthread_cond_t gateOpened;
  bool started;
  ThreadProcedure procedure;
  void* argument;
  bool moduleThread;         // listed in gModuleThreads from creation on
  bool closed;               // guarded by gReapMutex
  ThreadHandle* nextClosed;  // link in its list; guarded by gReapMutex
};

namespace {

std::atomic<uint32_t> gNextThreadId{1};
thread_local uint32_t tCurrentThreadId = 0;
thread_local uint32_t tLastError = 0;

// Records of closed threads not yet joined. Constant-initialised.
pthread_mutex_t gReapMutex = PTHREAD_MUTEX_INITIALIZER;
ThreadHandle* gClosedThreads = nullptr;  // guarded by gReapMutex
ThreadHandle* gModuleThreads = nullptr;  // guarded by gReapMutex

void* posixThreadStart(void* raw) {
  auto* handle = static_cast<ThreadHandle*>(raw);
  pthread_mutex_lock(&handle->gateMutex);
  while (!handle->started) pthread_cond_wait(&handle->gateOpened, &handle->gateMutex);
  pthread_mutex_unlock(&handle->gateMutex);
  // Read after the gate: a suspended thread may be placed before it opens.
  widenPlacedThread(handle);
  handle->procedure(handle->argument);
  return nullptr;
}

void posixFreeHandle(ThreadHandle* handle) {
  pthread_cond_destroy(&handle->gateOpened);
  pthread_mutex_destroy(&handle->gateMutex);
  delete handle;
}

// Joins the closed threads of a list that have already ended; keeps the
// others. REQUIRES: gReapMutex held.
void posixReapFinishedLocked(ThreadHandle** list) {
  ThreadHandle** link = list;
  while (*link != nullptr) {
    ThreadHandle* handle = *link;
    if (handle->closed && pthread_tryjoin_np(handle->thread, nullptr) == 0) {
      *link = handle->nextClosed;
      posixFreeHandle(handle);
    } else {
      link = &handle->nextClosed;
    }
  }
}

void posixJoinAll(ThreadHandle* list) {
  while (list != nullptr) {
    ThreadHandle* next = list->nextClosed;
    pthread_join(list->thread, nullptr);
    posixFreeHandle(list);
    list = next;
  }
}

// A new record for a thread of `procedure`, its gate closed.
ThreadHandle* posixNewRecord(ThreadProcedure procedure, void* argument) {
  auto* handle = new ThreadHandle{};
  pthread_mutex_init(&handle->gateMutex, nullptr);
  pthread_cond_init(&handle->gateOpened, nullptr);
  handle->procedure = procedure;
  handle->argument = argument;
  return handle;
}

}  // namespace

ThreadHandle* createSuspendedThread(ThreadProcedure procedure, void* argument,
                                    uint32_t* threadId, bool keepsModuleLoaded) {
  pthread_mutex_lock(&gReapMutex);
  posixReapFinishedLocked(&gClosedThreads);
  posixReapFinishedLocked(&gModuleThreads);
  pthread_mutex_unlock(&gReapMutex);

  ThreadHandle* handle = posixNewRecord(procedure, argument);
  handle->moduleThread = keepsModuleLoaded;
  const uint32_t id = gNextThreadId.fetch_add(1);
  const int result = pthread_create(&handle->thread, nullptr,
                                    [](void* raw) -> void* {
                                      return posixThreadStart(raw);
                                    },
                                    handle);
  if (result != 0) {
    tLastError = static_cast<uint32_t>(result);
    posixFreeHandle(handle);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = id;
  if (keepsModuleLoaded) {
    pthread_mutex_lock(&gReapMutex);
    handle->nextClosed = gModuleThreads;
    gModuleThreads = handle;
    pthread_mutex_unlock(&gReapMutex);
  }
  return handle;
}

namespace {

// The processors the calling thread may use now in *allowed, and those but
// its own in *others. True when *others holds any: a helper can run away
// from the caller. The host may change its threads' processors at any time,
// so they are read at each start.
bool posixCallerPlacement(cpu_set_t* allowed, cpu_set_t* others) {
  CPU_ZERO(allowed);
  const bool known = pthread_getaffinity_np(pthread_self(), sizeof *allowed, allowed) == 0;
  *others = *allowed;
  const int current = sched_getcpu();
  if (current >= 0 && current < CPU_SETSIZE) CPU_CLR(current, others);
  return known && CPU_COUNT(others) > 0;
}

}  // namespace

ThreadHandle* startHelperThread(ThreadProcedure procedure, void* argument) {
  // Where no other processor is allowed, the thread inherits the caller's
  // processors, as any new thread does.
  cpu_set_t allowed;
  cpu_set_t others;
  const bool spread = posixCallerPlacement(&allowed, &others);
  ThreadHandle* handle = posixNewRecord(procedure, argument);
  handle->started = true;
  handle->spreadOut = spread;
  handle->widenTo = allowed;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (spread) pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
  const int result = pthread_create(&handle->thread, &attributes,
                                    [](void* raw) -> void* { return posixThreadStart(raw); },
                                    handle);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    tLastError = static_cast<uint32_t>(result);
    posixFreeHandle(handle);
    return nullptr;
  }
  return handle;
}

// The waiting thread reads spreadOut and widenTo only after the hand-over
// that follows this call, which orders the writes before its reads.
void placeAwayFromCaller(ThreadHandle* thread) {
  cpu_set_t allowed;
  cpu_set_t others;
  const bool spread = posixCallerPlacement(&allowed, &others);
  if (!spread && CPU_COUNT(&allowed) == 0) {
    thread->spreadOut = false;  // the caller's processors are unknown: leave the thread be
    return;
  }
  thread->spreadOut =
      spread && pthread_setaffinity_np(thread->thread, sizeof others, &others) == 0;
  if (!thread->spreadOut) pthread_setaffinity_np(thread->thread, sizeof allowed, &allowed);
  thread->widenTo = allowed;
}

int standbyHelperThreads() { return 0; }

void yieldThread() { sched_yield(); }

int usableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? count : 1;
}

void widenPlacedThread(ThreadHandle* self) {
  if (self->spreadOut) pthread_setaffinity_np(pthread_self(), sizeof self->widenTo, &self->widenTo);
}

void resumeThread(ThreadHandle* thread) {
  pthread_mutex_lock(&thread->gateMutex);
  thread->started = true;
  pthread_cond_signal(&thread->gateOpened);
  pthread_mutex_unlock(&thread->gateMutex);
}

void raiseThreadPriority(ThreadHandle* /*thread*/) {
  // Real-time scheduling needs privileges on POSIX; the default policy is the
  // highest an ordinary process may ask for.
}

void closeThread(ThreadHandle* thread) {
  if (thread == nullptr) return;
  pthread_mutex_lock(&gReapMutex);
  thread->closed = true;
  if (!thread->moduleThread) {
    thread->nextClosed = gClosedThreads;
    gClosedThreads = thread;
  }
  pthread_mutex_unlock(&gReapMutex);
}

void joinThread(ThreadHandle* thread) {
  if (thread == nullptr) return;
  pthread_join(thread->thread, nullptr);
  posixFreeHandle(thread);
}

void terminateThread(ThreadHandle* /*thread*/, uint32_t /*exitCode*/) {
  // POSIX cannot end a thread safely from outside; module stop asks command
  // threads to finish and joins them instead.
}

void reapClosedThreads() {
  pthread_mutex_lock(&gReapMutex);
  ThreadHandle* closed = gClosedThreads;
  ThreadHandle* moduleThreads = gModuleThreads;
  gClosedThreads = nullptr;
  gModuleThreads = nullptr;
  pthread_mutex_unlock(&gReapMutex);
  // A module thread that has not closed its handle yet does so before it
  // ends; the join waits for that.
  posixJoinAll(closed);
  posixJoinAll(moduleThreads);
}

void releaseClosedThreads() {}

bool waitForThread(ThreadHandle* /*thread*/, uint32_t /*milliseconds*/) { return false; }

uint32_t currentThreadId() {
  if (tCurrentThreadId == 0) tCurrentThreadId = 0x80000000u | gNextThreadId.fetch_add(1);
  return tCurrentThreadId;
}

uint64_t monotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void sleepMilliseconds(uint32_t milliseconds) {
  timespec delay{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

uint32_t lastError() { return tLastError; }

std::string errorText(uint32_t code) { return std::strerror(static_cast<int>(code)); }

void comInitialize() {}
void comUninitialize() {}

void throwComError(int32_t hresult) { throw ComError{hresult}; }

int32_t codeOfCurrentException() {
  try {
    throw;
  } catch (const ComError&) {
    return -4;
  } catch (...) {
    return -1;
  }
}

}  // namespace tabulo::platform
