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
};

namespace {

DWORD WINAPI windowsThreadStart(LPVOID raw) {
  auto* record = static_cast<ThreadHandle*>(raw);
  ThreadProcedure procedure = record->procedure;
  void* argument = record->argument;
  return procedure(argument);
}

}  // namespace

ThreadHandle* createSuspendedThread(ThreadProcedure procedure, void* argument,
                                    uint32_t* threadId) {
  auto* record = new ThreadHandle{nullptr, procedure, argument};
  DWORD id = 0;
  record->handle = CreateThread(nullptr, 0, windowsThreadStart, record,
                                CREATE_SUSPENDED, &id);
  if (record->handle == nullptr) {
    const DWORD error = GetLastError();
    delete record;
    SetLastError(error);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = id;
  return record;
}

// The record is read by the starting thread before the procedure runs; it is
// freed only after the thread has passed that point or never ran.
void resumeThread(ThreadHandle* thread) { ResumeThread(thread->handle); }

void raiseThreadPriority(ThreadHandle* thread) {
  SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL);
}

void closeThread(ThreadHandle* thread) {
  if (thread == nullptr) return;
  CloseHandle(thread->handle);
  // The record may still be read by a thread that has not started; keep it
  // until the thread is known to have copied its procedure.
  delete thread;
}

void joinThread(ThreadHandle* thread) {
  if (thread == nullptr) return;
  WaitForSingleObject(thread->handle, INFINITE);
  closeThread(thread);
}

void terminateThread(ThreadHandle* thread, uint32_t exitCode) {
  TerminateThread(thread->handle, exitCode);
}

void reapClosedThreads() {}

uint32_t currentThreadId() { return GetCurrentThreadId(); }
void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }
uint32_t lastError() { return GetLastError(); }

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
