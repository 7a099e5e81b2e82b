// Conversion between UTF-16 and the system's narrow ("ANSI") code page.
//
// Windows: the real ANSI code page (CP_ACP) through MultiByteToWideChar and
// WideCharToMultiByte, flags 0.
// POSIX: the narrow charset is UTF-8, independent of the process's locale.
// Invalid byte sequences decode to U+FFFD; a lone surrogate encodes to '?'.
//
// Both functions count when `out` is null and otherwise write at most
// `capacity` units or bytes; the result is the number the full conversion
// needs. No terminator is read or written. Thread-safe.
#ifndef TABULO_PLATFORM_CODE_PAGE_H_
#define TABULO_PLATFORM_CODE_PAGE_H_

#include <cstddef>

namespace tabulo::platform {

size_t narrowToWide(const char* bytes, size_t byteCount, char16_t* out,
                    size_t capacity);

size_t wideToNarrow(const char16_t* units, size_t unitCount, char* out,
                    size_t capacity);

// True when the narrow charset is UTF-8 (POSIX); lets readers skip a UTF-8
// signature, which in a single-byte code page would be ordinary text.
bool narrowIsUtf8();

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_CODE_PAGE_H_
