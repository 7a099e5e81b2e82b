// Windows threads, COM and the COM error exception.
#include "platform/thread.h"

#include <windows.h>
#include <objbase.h>
#include <comdef.h>

namespace tabulo::platform {

struct ThreadHandle {
  HANDLE handle;
  ThreadProcedure procedure;
  void* argument;
  HMODULE module;            // reference the thread gives back as it ends, or null
  ThreadHandle* nextClosed;  // link in the closed list; guarded by gClosedLock
  DWORD_PTR widenTo;         // a helper placed away from its creator: its processors, or 0
};

namespace {

// Handles given up while their threads may still run. Constant-initialised.
SRWLOCK gClosedLock = SRWLOCK_INIT;
ThreadHandle* gClosedThreads = nullptr;  // guarded by gClosedLock

void windowsFree(ThreadHandle* record) {
  CloseHandle(record->handle);
  delete record;
}

// Frees the records of closed threads that have ended.
void windowsReapFinished() {
  AcquireSRWLockExclusive(&gClosedLock);
  ThreadHandle** link = &gClosedThreads;
  while (*link != nullptr) {
    ThreadHandle* record = *link;
    if (WaitForSingleObject(record->handle, 0) == WAIT_OBJECT_0) {
      *link = record->nextClosed;
      windowsFree(record);
    } else {
      link = &record->nextClosed;
    }
  }
  ReleaseSRWLockExclusive(&gClosedLock);
}

DWORD WINAPI windowsThreadStart(LPVOID raw) {
  auto* record = static_cast<ThreadHandle*>(raw);
  ThreadProcedure procedure = record->procedure;
  void* argument = record->argument;
  HMODULE module = record->module;
  widenPlacedThread(record);
  const DWORD code = procedure(argument);
  // Never returns into this module's code once the reference is gone.
  if (module != nullptr) FreeLibraryAndExitThread(module, code);
  return code;
}

// A counted reference to the DLL that holds this code; null when the code
// is part of the program itself.
HMODULE windowsReferenceThisModule() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&windowsThreadStart), &module)) {
    return nullptr;
  }
  if (module == GetModuleHandleW(nullptr)) {
    FreeLibrary(module);
    return nullptr;
  }
  return module;
}

}  // namespace

ThreadHandle* createSuspendedThread(ThreadProcedure procedure, void* argument,
                                    uint32_t* threadId, bool keepsModuleLoaded) {
  windowsReapFinished();
  auto* record = new ThreadHandle{nullptr, procedure, argument, nullptr, nullptr, 0};
  if (keepsModuleLoaded) record->module = windowsReferenceThisModule();
  DWORD id = 0;
  record->handle = CreateThread(nullptr, 0, windowsThreadStart, record,
                                CREATE_SUSPENDED, &id);
  if (record->handle == nullptr) {
    const DWORD error = GetLastError();
    if (record->module != nullptr) FreeLibrary(record->module);
    delete record;
    SetLastError(error);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = id;
  return record;
}

namespace {

// Every processor of the process but the caller's, widened to all of the
// process's once the thread runs; where that leaves none, the process's.
// (Windows has no way to read one thread's own processors; the callers are
// the module's command threads, which run on the process's.) The thread
// reads widenTo only after it is resumed.
void placeNewThreadAwayFromCaller(ThreadHandle* thread) {
  thread->widenTo = 0;
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return;
  const DWORD current = GetCurrentProcessorNumber();
  const DWORD_PTR own = current < sizeof(DWORD_PTR) * 8 ? DWORD_PTR{1} << current : 0;
  const DWORD_PTR others = processMask & ~own;
  if (others != 0 && SetThreadAffinityMask(thread->handle, others) != 0) {
    thread->widenTo = processMask;
  } else {
    SetThreadAffinityMask(thread->handle, processMask);
  }
}

}  // namespace

ThreadHandle* startHelperThread(ThreadProcedure procedure, void* argument) {
  ThreadHandle* thread = createSuspendedThread(procedure, argument, nullptr);
  if (thread == nullptr) return nullptr;
  placeNewThreadAwayFromCaller(thread);
  resumeThread(thread);
  return thread;
}

// A standby thread that waits is readied by the hand-over, and the
// dispatcher readies a thread on an idle processor (its ideal one, the one
// it last ran on, then any idle one), never behind a caller that is busy:
// it is left where it is. Placing it would cost two system calls a run,
// which under Wine took 0.5 ms off a find of the 1M-row table with three
// helpers (2.7 ms, 2.1 ms without).
void placeAwayFromCaller(ThreadHandle* thread) { thread->widenTo = 0; }

// As many helpers as a load takes, which takes no more than wait here.
// Under Wine, on 15 processors, the 1M-row UTF-8 load took 21.8 ms with
// four, 14.4 with eight, 12.5 with twelve (15.1 with eight in those runs).
int standbyHelperThreads() { return 12; }

void yieldThread() { SwitchToThread(); }

// The process's processors (see placeAwayFromCaller for why not the
// thread's own).
int usableProcessors() {
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return 1;
  int count = 0;
  for (; processMask != 0; processMask &= processMask - 1) ++count;
  return count > 0 ? count : 1;
}

void widenPlacedThread(ThreadHandle* self) {
  if (self->widenTo != 0) SetThreadAffinityMask(GetCurrentThread(), self->widenTo);
}

// The record is read by the starting thread before the procedure runs; it is
// freed only after the thread has passed that point or never ran.
void resumeThread(ThreadHandle* thread) { ResumeThread(thread->handle); }

void raiseThreadPriority(ThreadHandle* thread) {
  SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL);
}

void closeThread(ThreadHandle* thread) {
  if (thread == nullptr) return;
  AcquireSRWLockExclusive(&gClosedLock);
  thread->nextClosed = gClosedThreads;
  gClosedThreads = thread;
  ReleaseSRWLockExclusive(&gClosedLock);
}

void joinThread(ThreadHandle* thread) {
  if (thread == nullptr) return;
  WaitForSingleObject(thread->handle, INFINITE);
  windowsFree(thread);
}

void terminateThread(ThreadHandle* thread, uint32_t exitCode) {
  TerminateThread(thread->handle, exitCode);
}

// Takes the whole closed list, leaving it empty.
ThreadHandle* windowsTakeClosedThreads() {
  AcquireSRWLockExclusive(&gClosedLock);
  ThreadHandle* list = gClosedThreads;
  gClosedThreads = nullptr;
  ReleaseSRWLockExclusive(&gClosedLock);
  return list;
}

void reapClosedThreads() {
  for (ThreadHandle* list = windowsTakeClosedThreads(); list != nullptr;) {
    ThreadHandle* next = list->nextClosed;
    joinThread(list);
    list = next;
  }
}

void releaseClosedThreads() {
  for (ThreadHandle* list = windowsTakeClosedThreads(); list != nullptr;) {
    ThreadHandle* next = list->nextClosed;
    windowsFree(list);
    list = next;
  }
}

bool waitForThread(ThreadHandle* thread, uint32_t milliseconds) {
  return WaitForSingleObject(thread->handle, milliseconds) == WAIT_OBJECT_0;
}

uint32_t currentThreadId() { return GetCurrentThreadId(); }
void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }
uint64_t monotonicMilliseconds() { return GetTickCount64(); }
uint32_t lastError() { return GetLastError(); }

std::string errorText(uint32_t code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message(text != nullptr ? text : "", length);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

void comInitialize() { (void)CoInitialize(nullptr); }
void comUninitialize() { CoUninitialize(); }

void throwComError(int32_t hresult) { throw _com_error(static_cast<HRESULT>(hresult)); }

int32_t codeOfCurrentException() {
  try {
    throw;
  } catch (const _com_error&) {
    return -4;
  } catch (...) {
    return -1;
  }
}

}  // namespace tabulo::platform
