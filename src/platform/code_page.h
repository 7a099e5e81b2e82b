// Conversion between UTF-16 and the system's narrow ("ANSI") code page.
//
// Windows: the real ANSI code page (CP_ACP) through MultiByteToWideChar and
// WideCharToMultiByte, flags 0.
// POSIX: the narrow charset is the one named by the environment variable
// TABULO_CODEPAGE (any name iconv knows: WINDOWS-1252, ISO-8859-15, GB18030,
// SHIFT_JIS, ...), read once when the module starts (chooseNarrowCharset),
// and UTF-8 when it is unset, empty or unknown; the process's locale plays no
// part. UTF-8 is converted by our own code, other charsets by the C
// library's iconv. Invalid byte sequences decode to U+FFFD; a lone surrogate
// or a character the charset lacks encodes to '?'.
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

// True when the narrow charset is UTF-8; lets readers skip a UTF-8
// signature, which in a single-byte code page would be ordinary text.
bool narrowIsUtf8();

// Reads the charset setting (POSIX; Windows uses the system's ANSI code
// page and does nothing). Called once at module start, before anything
// converts; returns whether a setting other than UTF-8 was taken.
bool chooseNarrowCharset();

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_CODE_PAGE_H_
