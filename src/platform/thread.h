// Threads, per-thread COM initialisation and the platform's exceptions.
//
// Threads are created suspended and started with resumeThread, so that a
// creator can register a thread before it runs. A ThreadHandle is owned by
// whoever holds it and is given up exactly once, with closeThread (the thread
// goes on) or joinThread (waits for the end, then closes).
//
// A thread that closes its own handle leaves a record behind until it has
// really ended, so that a module being unloaded can make sure that none of
// its threads still runs its code: POSIX joins them (reapClosedThreads);
// Windows, where the loader lock forbids waiting, ends the stragglers at once
// (releaseClosedThreads, with threads that keep the module loaded).
#ifndef TABULO_PLATFORM_THREAD_H_
#define TABULO_PLATFORM_THREAD_H_

#include <cstdint>
#include <string>

namespace tabulo::platform {

struct ThreadHandle;
using ThreadProcedure = uint32_t (*)(void* argument);

// Creates a suspended thread at default priority and stack size. Returns null
// when the system refuses; lastError then tells why. `threadId` receives the
// thread's identifier, unique among the module's live threads.
//
// With `keepsModuleLoaded` the thread holds a reference to the module whose
// code it runs until it has ended (Windows: it ends with
// FreeLibraryAndExitThread), so a host that unloads the module while the
// thread finishes never pulls the code from under it. POSIX joins instead.
ThreadHandle* createSuspendedThread(ThreadProcedure procedure, void* argument,
                                    uint32_t* threadId, bool keepsModuleLoaded = false);
void resumeThread(ThreadHandle* thread);
// Creates a running thread that starts on another processor than the
// calling thread's, among those the calling thread may use at this moment,
// then runs on any of those: a helper that shares a task with its creator
// and never leaves the processors the host gave it. (A new thread is
// otherwise placed by recent load, which on Linux often puts it beside its
// creator until a later balancing step.) Where the caller may use only its
// own processor, an ordinary thread with the caller's processors. Null when
// the system refuses. Both backends place the thread so.
ThreadHandle* startHelperThread(ThreadProcedure procedure, void* argument);
// The same placement for a thread that already exists and waits (a standby
// helper about to be handed work): restricts `thread` to the processors the
// caller may use now but its own (or to all of the caller's, where that
// leaves none) and records the caller's processors on the handle; the thread
// calls widenPlacedThread once it runs. Not for a thread that is running
// work: it must be waiting, or about to wait, for the hand-over. Windows
// leaves a waiting thread where it is: its dispatcher readies a woken
// thread on an idle processor.
void placeAwayFromCaller(ThreadHandle* thread);
// Called by a thread placed with placeAwayFromCaller, on itself, after the
// hand-over: from now on it may run on any of the recorded processors.
void widenPlacedThread(ThreadHandle* self);
// How many helper threads the module keeps waiting between runs
// (HelperThreads): where starting a thread costs much (Windows: every DLL of
// the host sees it start; under Wine 3.5-5 ms), twelve, as many as a load
// takes; on POSIX none, since a thread starts in tens of microseconds and
// one that stayed would hold thread-local converters whose pending
// destructors keep dlclose from unloading the module.
int standbyHelperThreads();
// Tells the processor that the caller spins in a wait loop (x86: the pause
// instruction), so that it yields to its sibling thread and saves power.
inline void spinPause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}
// Gives the rest of the calling thread's time slice to another ready
// thread, if any: for a wait that spun long, perhaps because the thread it
// waits for has no processor.
void yieldThread();
// How many processors the calling thread may use at this moment (at least
// one): what a task split among helper threads can run on at once.
int usableProcessors();
// The highest priority the platform grants without privileges
// (time-critical on Windows; a no-op where raising needs privileges).
void raiseThreadPriority(ThreadHandle* thread);
// Gives up the handle; the thread keeps running. Null is ignored.
void closeThread(ThreadHandle* thread);
// Waits for the thread to end, then gives up the handle.
void joinThread(ThreadHandle* thread);
// Ends a thread at once (Windows only; see the module stop). Does not close.
void terminateThread(ThreadHandle* thread, uint32_t exitCode);
// Waits for every thread whose handle was closed (POSIX: joins them).
// Must not run under the Windows loader lock.
void reapClosedThreads();
// Windows detach step: gives up the records of closed threads without
// waiting (those still ending hold their own reference to the module).
// POSIX: nothing (the stop joins instead).
void releaseClosedThreads();
// Waits up to `milliseconds` for a thread to end; true when it has.
bool waitForThread(ThreadHandle* thread, uint32_t milliseconds);

uint32_t currentThreadId();
void sleepMilliseconds(uint32_t milliseconds);
// A clock that only goes forward, in milliseconds from an unspecified start
// (GetTickCount64, CLOCK_MONOTONIC); takes no lock, so it serves under the
// loader lock too.
uint64_t monotonicMilliseconds();
// The calling thread's last system error code (GetLastError / errno).
uint32_t lastError();
// The system's text for an error code (FormatMessage, strerror), without a
// line end; empty when the system has none.
std::string errorText(uint32_t code);

// COM for the calling thread (single-threaded apartment). No-ops on POSIX.
void comInitialize();
void comUninitialize();

// The COM error exception of this platform: _com_error on Windows, this type
// on POSIX, so that code and tests can raise it anywhere.
struct ComError {
  int32_t hresult;
};
[[noreturn]] void throwComError(int32_t hresult);

// Call only inside a catch block: -4 when the exception in flight is the
// platform's COM error, -1 for anything else.
int32_t codeOfCurrentException();

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_THREAD_H_
