// The width of a Windows module file, read from its own headers, so that a
// program that cannot load a module can say when the reason is a module
// built for the other width (LoadLibrary's error 193 says only "not a valid
// Win32 application").
#ifndef TABULO_HOST_MODULE_WIDTH_H_
#define TABULO_HOST_MODULE_WIDTH_H_

#include <string>

namespace tabulo::host {

// The width of this program's code, in bits: 32 or 64.
inline constexpr int kProgramWidth = static_cast<int>(sizeof(void*) * 8);

// 32 or 64 for a Windows module (a PE file) built for x86, x86-64 or ARM64;
// 0 when the file cannot be read, is no PE file or is built for another
// machine. Reads only the file's first headers.
int windowsModuleWidth(const std::string& path);

// When `path` names a Windows module whose width differs from this
// program's, a sentence that says so ("Tabulo.dll is a 64-bit DLL and this
// program is 32-bit ..."); empty otherwise.
std::string widthMismatch(const std::string& path);

}  // namespace tabulo::host

#endif  // TABULO_HOST_MODULE_WIDTH_H_
