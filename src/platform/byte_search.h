// Finding a byte value in a run of bytes: the loader looks for line ends,
// Ctrl-Z and (in marked files) quotes in every byte of a table file.
//
// POSIX: the C library's memchr (vectorised in glibc). Windows: our own
// search, eight bytes at a time, because the memchr of the runtime that the
// Windows builds link against is a plain byte loop; there it alone took 8 %
// of a load.
#ifndef TABULO_PLATFORM_BYTE_SEARCH_H_
#define TABULO_PLATFORM_BYTE_SEARCH_H_

#include <cstddef>

namespace tabulo::platform {

// The first byte of [begin, begin + count) equal to `value`, or null.
const char* findByte(const char* begin, size_t count, char value);

// The first byte of [begin, begin + count) equal to `first` or `second`, or
// null; one pass, as fast as findByte.
const char* findEitherByte(const char* begin, size_t count, char first, char second);

// The first byte of [begin, begin + count) equal to `value` or above 0x7F,
// or null; one pass, as fast as findByte. A file without a byte-order mark
// is searched this way for its Ctrl-Z until its first non-ASCII byte says
// how its text reads. REQUIRES: `value` is below 0x80.
const char* findByteOrHigh(const char* begin, size_t count, char value);

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_BYTE_SEARCH_H_
