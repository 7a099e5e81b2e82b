/*
 * Answers questions about the current process (id, home folder, thread count), sets its
 * environment, and runs one child process at a time with its output sent to a file. A started
 * child is held by handle_ and id_, where a zero handle_ means none. start first stops an earlier
 * child; waitForExit and stop both give the handle up once the child has ended. stop asks the
 * child's windows to close before it resorts to force.
 */
#include "platform/process.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>

namespace tabulo::platform {
namespace {

BOOL CALLBACK windowsCloseWindowsOf(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Posted rather than sent, so a window that no longer answers cannot block the caller.
  if (owner == static_cast<DWORD>(processId)) PostMessageA(window, WM_CLOSE, 0, 0);
  // TRUE keeps the enumeration going, as a process may own several windows.
  return TRUE;
}

// A Windows child receives one command line and splits it itself, so quotes keep an argument with
// spaces in one piece: a "b" becomes "a \"b\"".
std::string windowsQuote(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

uint32_t currentProcessId() { return GetCurrentProcessId(); }

std::string accountHomeFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH);
  // On success the length leaves out the terminator; for too small a buffer it is the size needed,
  // so MAX_PATH or more means that nothing usable was read.
  if (length == 0 || length >= MAX_PATH) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string home(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), home.data(), bytes, nullptr, nullptr);
  return home;
}

int32_t currentThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  int32_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // The snapshot lists the threads of the whole system, whatever process id is passed.
    if (entry.th32OwnerProcessID == self) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableA(name.c_str(), value.c_str());
  // The C runtime keeps its own copy of the environment, which getenv reads, so both are set.
  _putenv_s(name.c_str(), value.c_str());
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath) {
  stop();
  // TRUE makes the output handle inheritable; without it the child could not write to the file.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return false;
  std::string commandLine = windowsQuote(program);
  for (const std::string& argument : arguments) commandLine += " " + windowsQuote(argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &info);
  // The child holds its own inherited copy, so ours is closed whether or not the start succeeded.
  CloseHandle(output);
  if (!started) return false;
  CloseHandle(info.hThread);
  handle_ = reinterpret_cast<intptr_t>(info.hProcess);
  id_ = info.dwProcessId;
  return true;
}

// True when no child is left, also if none was started. A timeout returns false and keeps the
// handle, so the wait can be repeated.
bool ChildProcess::waitForExit(uint32_t milliseconds) {
  if (handle_ == 0) return true;
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0) return false;
  CloseHandle(process);
  handle_ = 0;
  return true;
}

void ChildProcess::stop() {
  if (handle_ == 0) return;
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  // The open process handle keeps the system from giving id_ to another process, so only the
  // child's windows are asked.
  EnumWindows(windowsCloseWindowsOf, static_cast<LPARAM>(id_));
  if (WaitForSingleObject(process, 2000) != WAIT_OBJECT_0) {
    TerminateProcess(process, 1);
    // Termination only begins with the call above; this wait makes sure that the child is gone on
    // return.
    WaitForSingleObject(process, INFINITE);
  }
  CloseHandle(process);
  handle_ = 0;
}

}  // namespace tabulo::platform
