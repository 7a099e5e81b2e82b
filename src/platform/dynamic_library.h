// Loading a module at run time, for hosts and tests.
#ifndef TABULO_PLATFORM_DYNAMIC_LIBRARY_H_
#define TABULO_PLATFORM_DYNAMIC_LIBRARY_H_

#include <string>

namespace tabulo::platform {

struct LibraryHandle;

// Loads the library at `path` (narrow charset). Null on failure; `error`
// receives the reason.
LibraryHandle* loadLibrary(const std::string& path, std::string* error);
void* librarySymbol(LibraryHandle* library, const char* name);
void unloadLibrary(LibraryHandle* library);

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_DYNAMIC_LIBRARY_H_
