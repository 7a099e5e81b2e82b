// Finding one byte value in a run of bytes: the loader looks for line ends
// and Ctrl-Z in every byte of a table file.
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

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_BYTE_SEARCH_H_
