// POSIX byte search: the C library's memchr for one value; for either of two
// values, sixteen bytes at a time with SSE2 where the processor has it.
#include "platform/byte_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tabulo::platform {

const char* findByte(const char* begin, size_t count, char value) {
  return static_cast<const char*>(std::memchr(begin, value, count));
}

#if defined(__SSE2__)
const char* findEitherByte(const char* begin, size_t count, char first, char second) {
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i seconds = _mm_set1_epi8(second);
  const char* const end = begin + count;
  while (end - begin >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, firsts), _mm_cmpeq_epi8(bytes, seconds));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return begin + __builtin_ctz(static_cast<unsigned>(mask));
    begin += 16;
  }
  for (; begin < end; ++begin) {
    if (*begin == first || *begin == second) return begin;
  }
  return nullptr;
}
#else
const char* findEitherByte(const char* begin, size_t count, char first, char second) {
  const char* hit = findByte(begin, count, first);
  const size_t before = hit == nullptr ? count : static_cast<size_t>(hit - begin);
  const char* other = findByte(begin, before, second);
  return other != nullptr ? other : hit;
}
#endif

}  // namespace tabulo::platform
