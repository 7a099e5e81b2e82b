// Length-prefixed UTF-16 string buffers (the host's BSTR).
//
// A buffer is a pointer to its first code unit; the platform records the
// length in front of it and keeps a zero unit after the last one. Buffers
// cross the module boundary in both directions, so they must come from and go
// back to the platform's own allocator:
//   - Windows: SysAllocStringLen / SysFreeString from oleaut32.
//   - POSIX: the 4 bytes before the first unit hold the length in BYTES as a
//     native uint32_t; the whole block, prefix included, comes from malloc and
//     is freed with free() on the prefix's address.
// A null buffer is the empty string. All functions are thread-safe.
//
// When memory runs out, allocation throws std::bad_alloc and leaves every
// buffer it was given as it was; the caller's command then ends with a code.
#ifndef TABULO_PLATFORM_STRING_BUFFER_H_
#define TABULO_PLATFORM_STRING_BUFFER_H_

#include <cstdint>

namespace tabulo::platform {

// The most units a buffer holds: its byte length must fit the 32-bit prefix
// and every length the module hands out is a signed 32-bit count.
inline constexpr uint32_t kMaxStringBufferUnits = 0x7FFFFFFF;

// Returns a new buffer of `count` units, copied from `source` when it is not
// null (left uninitialised otherwise), always zero-terminated. Throws
// std::bad_alloc when memory runs out or count > kMaxStringBufferUnits.
char16_t* allocStringBuffer(const char16_t* source, uint32_t count);

// Resizes *buffer to `count` units. With `source` null the first units are
// kept; otherwise the new text is copied from `source`, which may point into
// the old buffer. The result is zero-terminated and replaces *buffer. On
// failure (std::bad_alloc) *buffer is unchanged.
void reallocStringBuffer(char16_t** buffer, const char16_t* source,
                         uint32_t count);

// Frees a buffer; null is ignored.
void freeStringBuffer(char16_t* buffer);

// Length in code units; 0 for null.
uint32_t stringBufferLength(const char16_t* buffer);

// Test builds make these allocations fail on demand: allocation_seam.h.

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_STRING_BUFFER_H_
