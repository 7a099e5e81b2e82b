// POSIX run-time loading with dlopen.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace tabulo::platform {

LibraryHandle* loadLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW resolves undefined functions during the load, so a missing one fails here with a
  // message instead of at its first call. RTLD_LOCAL keeps the library's symbols out of later
  // loads' lookups.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) *error = dlerror();
  return static_cast<LibraryHandle*>(handle);
}

void* librarySymbol(LibraryHandle* library, const char* name) {
  return dlsym(library, name);
}

void unloadLibrary(LibraryHandle* library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace tabulo::platform
