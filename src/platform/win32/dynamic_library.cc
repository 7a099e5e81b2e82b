// Windows run-time loading with LoadLibraryA.
#include "platform/dynamic_library.h"

#include "platform/thread.h"

#include <windows.h>

namespace tabulo::platform {

// Returns null on failure; `error` may be null and is written only then.
LibraryHandle* loadLibrary(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr && error != nullptr) {
    // Read before anything else, since a later system call may overwrite the thread's last error.
    const DWORD code = GetLastError();
    const std::string text = errorText(code);
    *error = "LoadLibrary failed with error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
  }
  return reinterpret_cast<LibraryHandle*>(module);
}

// Null when the library exports no such name.
void* librarySymbol(LibraryHandle* library, const char* name) {
  return reinterpret_cast<void*>(
      GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

// Windows counts loads of a module, so each successful loadLibrary needs its own call here;
// pointers from librarySymbol are dead once the module is unmapped.
void unloadLibrary(LibraryHandle* library) {
  if (library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

}  // namespace tabulo::platform
