// Windows run-time loading with LoadLibraryA.
#include "platform/dynamic_library.h"

#include <windows.h>

namespace tabulo::platform {

namespace {

// The system's text for an error code, in the ANSI code page, without the
// line end it comes with; empty when the system has none.
std::string windowsErrorText(DWORD code) {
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

}  // namespace

LibraryHandle* loadLibrary(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr && error != nullptr) {
    const DWORD code = GetLastError();
    const std::string text = windowsErrorText(code);
    *error = "LoadLibrary failed with error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
  }
  return reinterpret_cast<LibraryHandle*>(module);
}

void* librarySymbol(LibraryHandle* library, const char* name) {
  return reinterpret_cast<void*>(
      GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void unloadLibrary(LibraryHandle* library) {
  if (library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

}  // namespace tabulo::platform
