// The one switch between the platform backends.
//
// Everything outside src/platform/ sees only the names declared here and in
// the contract headers beside this file; no system header of either platform
// leaks out. The build compiles exactly one backend directory (posix/ or
// win32/), chosen in CMakeLists.txt.
//
// Text inside the module is UTF-16 held in char16_t units on every platform.
// At the boundary the host's string type is HostUnit: char16_t on POSIX and
// wchar_t (also 16 bits) on Windows, so the two are layout-identical and a
// host string converts to module text by a pointer cast (see toUnits).
#ifndef TABULO_PLATFORM_PLATFORM_H_
#define TABULO_PLATFORM_PLATFORM_H_

#include <cstdint>

#if defined(_WIN32)
#define TABULO_WINDOWS 1
#define TABULO_EXPORT_CALL __stdcall
#define TABULO_EXPORT extern "C"
namespace tabulo::platform {
using HostUnit = wchar_t;
}  // namespace tabulo::platform
#else
#define TABULO_POSIX 1
#define TABULO_EXPORT_CALL
#define TABULO_EXPORT extern "C" __attribute__((visibility("default")))
namespace tabulo::platform {
using HostUnit = char16_t;
}  // namespace tabulo::platform
#endif

namespace tabulo::platform {

static_assert(sizeof(HostUnit) == sizeof(char16_t), "host strings are UTF-16");

// A host string (BSTR) and module text share one layout.
inline char16_t* toUnits(HostUnit* s) { return reinterpret_cast<char16_t*>(s); }
inline HostUnit* toHost(char16_t* s) { return reinterpret_cast<HostUnit*>(s); }

// A window handle as the host writes it: 32 bits in the POSIX window layer,
// pointer-sized on Windows. 0 means no window.
using WindowHandle = std::intptr_t;

// The path separator that joins a folder and a file name.
#if defined(_WIN32)
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_PLATFORM_H_
