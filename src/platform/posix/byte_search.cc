// POSIX byte search: the C library's.
#include "platform/byte_search.h"

#include <cstring>

namespace tabulo::platform {

const char* findByte(const char* begin, size_t count, char value) {
  return static_cast<const char*>(std::memchr(begin, value, count));
}

}  // namespace tabulo::platform
