// Conversion between UTF-16 and the system's narrow ("ANSI") code page.
//
// Windows: the real ANSI code page (CP_ACP) through MultiByteToWideChar and
// WideCharToMultiByte, flags 0.
// POSIX: the narrow charset is the one named by the environment variable
// TABULO_CODEPAGE (any name iconv knows whose charset keeps ASCII as single
// bytes: WINDOWS-1252, ISO-8859-15, GB18030, SHIFT_JIS, ...), read once when
// the module starts (chooseNarrowCharset), and UTF-8 when it is unset, empty,
// unknown or refused (UTF-16, UTF-32, UTF-7, EBCDIC, ...); the process's locale plays no
// part. UTF-8 is converted by our own code (utf8ToWide), other charsets by
// the C library's iconv. Invalid byte sequences decode to U+FFFD; a lone
// surrogate or a character the charset lacks encodes to '?'.
//
// The conversion functions count when `out` is null and otherwise write at
// most `capacity` units or bytes; the result is the number the full
// conversion needs. No terminator is read or written. Thread-safe.
#ifndef TABULO_PLATFORM_CODE_PAGE_H_
#define TABULO_PLATFORM_CODE_PAGE_H_

#include <cstddef>

namespace tabulo::platform {

size_t narrowToWide(const char* bytes, size_t byteCount, char16_t* out,
                    size_t capacity);

size_t wideToNarrow(const char16_t* units, size_t unitCount, char* out,
                    size_t capacity);

// UTF-8 to UTF-16 on every platform, whatever the narrow charset: for text
// that says it is UTF-8 (a file with the UTF-8 byte-order mark). An invalid
// or cut-off sequence reads as one U+FFFD and resumes at the first byte that
// cannot continue it; encoded surrogates and values above U+10FFFF are
// invalid.
size_t utf8ToWide(const char* bytes, size_t byteCount, char16_t* out, size_t capacity);

// The most bytes or units that one conversion takes. Windows: INT_MAX, as
// the system's calls count in int, and a longer text throws
// std::length_error rather than being cut; POSIX: no limit.
size_t maxConversionInput();

// True when the narrow charset is UTF-8.
bool narrowIsUtf8();

// True when the narrow charset keeps a shift state from byte to byte (the
// ISO-2022 forms, UTF-7, EBCDIC double-byte pages, ...): what a byte reads
// as there depends on the bytes before it, so no byte may be read alone.
bool narrowIsStateful();

// Reads the charset setting (POSIX; Windows uses the system's ANSI code
// page and does nothing). Called once at module start, before anything
// converts; returns whether a setting other than UTF-8 was taken.
bool chooseNarrowCharset();

// Whether chooseNarrowCharset() would take this setting (POSIX: an iconv
// name of a charset in which each ASCII character it encodes is its own
// single byte; null or empty, UTF-8, is taken too). Windows: a code page
// number the system knows. For hosts that tell the user what the module
// reads.
bool narrowCharsetAccepted(const char* name);

// Test seam: makes `name` the narrow charset until the next call, so that
// one test program can go through many charsets. POSIX: an iconv name, or
// null for UTF-8; Windows: a code page number in decimal, or null for the
// ANSI code page. Returns false, changing nothing, when the platform cannot
// convert from that charset. Not for use while anything converts.
bool useNarrowCharsetForTesting(const char* name);

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_CODE_PAGE_H_
