// POSIX byte search: the C library's memchr for one value. For either of
// two values, 64 bytes a step with AVX2 where the processor has it (asked
// once), else with SSE2, else two memchr passes.
#include "platform/byte_search.h"
#include "platform/posix/byte_search_paths.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
// Gates the vector paths and the pointers that choose between them. byte_search_paths.h tests the
// same condition for its declarations, so the two have to change together.
#define TABULO_BYTE_SEARCH_SIMD 1
#endif

namespace tabulo::platform {

// memchr compares as unsigned char, so a negative `value` still matches the byte with the same
// bits; a miss gives null.
const char* findByte(const char* begin, size_t count, char value) {
  return static_cast<const char*>(std::memchr(begin, value, count));
}

namespace {

// Finishes what is left once less than a whole vector remains, one byte at a time; an empty range
// gives null.
const char* findEitherTail(const char* begin, const char* end, char first, char second) {
  for (; begin < end; ++begin) {
    if (*begin == first || *begin == second) return begin;
  }
  return nullptr;
}

const char* findByteOrHighTail(const char* begin, const char* end, char value) {
  for (; begin < end; ++begin) {
    // Plain char is signed on x86, where a byte such as 0xC3 reads as -61 and would never compare
    // >= 0x80 without the cast.
    if (*begin == value || static_cast<unsigned char>(*begin) >= 0x80) return begin;
  }
  return nullptr;
}

}  // namespace

#if defined(TABULO_BYTE_SEARCH_SIMD)
// A byte's top bit is its movemask bit, so a byte above 0x7F needs no
// compare: the mask of the bytes ORed with the mask of the equal ones.
__attribute__((target("avx2"))) const char* findByteOrHighAvx2(const char* begin, size_t count,
                                                               char value) {
  const __m256i values = _mm256_set1_epi8(value);
  const char* const end = begin + count;
  // Comparing the remaining length keeps every load inside the range; the loads are unaligned, so
  // `begin` may be any address.
  while (end - begin >= 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + 32));
    // An equal byte compares to 0xFF, and the OR keeps the top bit of the others. With value 0x1A,
    // 0x1A becomes 0xFF (hit), 0xC3 stays 0xC3 (hit) and 0x41 stays 0x41 (no hit).
    const __m256i low = _mm256_or_si256(a, _mm256_cmpeq_epi8(a, values));
    const __m256i high = _mm256_or_si256(b, _mm256_cmpeq_epi8(b, values));
    const auto lowMask = static_cast<uint32_t>(_mm256_movemask_epi8(low));
    const auto highMask = static_cast<uint32_t>(_mm256_movemask_epi8(high));
    if ((lowMask | highMask) != 0) {
      // The low half holds the earlier addresses, so it is asked first. Bit i of a mask stands for
      // byte i: lowMask 0 and highMask 0x8 give begin + 35. __builtin_ctz is undefined for 0,
      // hence the tests before it.
      if (lowMask != 0) return begin + __builtin_ctz(lowMask);
      return begin + 32 + __builtin_ctz(highMask);
    }
    begin += 64;
  }
  // At most 63 bytes are left here, so this runs at most once and leaves at most 31 for the tail.
  while (end - begin >= 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
    const auto mask =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(a, _mm256_cmpeq_epi8(a, values))));
    if (mask != 0) return begin + __builtin_ctz(mask);
    begin += 32;
  }
  return findByteOrHighTail(begin, end, value);
}

const char* findByteOrHighSse2(const char* begin, size_t count, char value) {
  const __m128i values = _mm_set1_epi8(value);
  const auto hits = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, values));
  };
  const char* const end = begin + count;
  while (end - begin >= 64) {
    const __m128i a = hits(begin);
    const __m128i b = hits(begin + 16);
    const __m128i c = hits(begin + 32);
    const __m128i d = hits(begin + 48);
    // The break leaves `begin` at the start of the 64 bytes that hold the hit; the 16-byte loop
    // below then searches them again and returns the exact place within four steps.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
    begin += 64;
  }
  while (end - begin >= 16) {
    const int mask = _mm_movemask_epi8(hits(begin));
    if (mask != 0) return begin + __builtin_ctz(static_cast<unsigned>(mask));
    begin += 16;
  }
  return findByteOrHighTail(begin, end, value);
}

// The target attribute lets this one function use AVX2 while the rest is built for the baseline
// processor. Calling it where processorHasAvx2() is false would run an illegal instruction.
__attribute__((target("avx2"))) const char* findEitherAvx2(const char* begin, size_t count,
                                                           char first, char second) {
  const __m256i firsts = _mm256_set1_epi8(first);
  const __m256i seconds = _mm256_set1_epi8(second);
  const char* const end = begin + count;
  // Two vectors a step, tested together; the exact place is looked for only
  // in a step that holds a hit.
  while (end - begin >= 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + 32));
    const __m256i low = _mm256_or_si256(_mm256_cmpeq_epi8(a, firsts), _mm256_cmpeq_epi8(a, seconds));
    const __m256i high = _mm256_or_si256(_mm256_cmpeq_epi8(b, firsts), _mm256_cmpeq_epi8(b, seconds));
    const __m256i any = _mm256_or_si256(low, high);
    // testz returns 1 when the AND of its operands is all zero, so the negation means that at
    // least one of the 64 bytes matched.
    if (!_mm256_testz_si256(any, any)) {
      const auto lowMask = static_cast<uint32_t>(_mm256_movemask_epi8(low));
      if (lowMask != 0) return begin + __builtin_ctz(lowMask);
      // `any` was not zero and the low half had no hit, so this mask cannot be 0.
      return begin + 32 + __builtin_ctz(static_cast<uint32_t>(_mm256_movemask_epi8(high)));
    }
    begin += 64;
  }
  while (end - begin >= 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
    const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(a, firsts), _mm256_cmpeq_epi8(a, seconds))));
    if (mask != 0) return begin + __builtin_ctz(mask);
    begin += 32;
  }
  return findEitherTail(begin, end, first, second);
}

const char* findEitherSse2(const char* begin, size_t count, char first, char second) {
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i seconds = _mm_set1_epi8(second);
  // Gives 0xFF for each byte equal to either value and 0 for the others, so results can be ORed
  // together and still be read with movemask.
  const auto hits = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, firsts), _mm_cmpeq_epi8(bytes, seconds));
  };
  const char* const end = begin + count;
  while (end - begin >= 64) {
    const __m128i a = hits(begin);
    const __m128i b = hits(begin + 16);
    const __m128i c = hits(begin + 32);
    const __m128i d = hits(begin + 48);
    // As in findByteOrHighSse2, a hit only ends this loop; the next one locates it.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
    begin += 64;
  }
  while (end - begin >= 16) {
    const int mask = _mm_movemask_epi8(hits(begin));
    if (mask != 0) return begin + __builtin_ctz(static_cast<unsigned>(mask));
    begin += 16;
  }
  return findEitherTail(begin, end, first, second);
}

bool processorHasAvx2() {
  __builtin_cpu_init();  // static objects may be made before the library's own
  return __builtin_cpu_supports("avx2");
}

namespace {

using EitherSearch = const char* (*)(const char*, size_t, char, char);

EitherSearch chooseEitherSearch() {
  return processorHasAvx2() ? findEitherAvx2 : findEitherSse2;
}

// Set during static initialization and constant afterwards, so calls need no lock or repeated
// processor check. Until then the pointer is null, so findEitherByte must not be called from an
// initializer that may run earlier.
const EitherSearch gFindEither = chooseEitherSearch();

using ByteOrHighSearch = const char* (*)(const char*, size_t, char);

const ByteOrHighSearch gFindByteOrHigh =
    processorHasAvx2() ? findByteOrHighAvx2 : findByteOrHighSse2;

}  // namespace
#endif

const char* findEitherByte(const char* begin, size_t count, char first, char second) {
#if defined(TABULO_BYTE_SEARCH_SIMD)
  return gFindEither(begin, count, first, second);
#else
  const char* hit = findByte(begin, count, first);
  const size_t before = hit == nullptr ? count : static_cast<size_t>(hit - begin);
  // Only the bytes before the first hit are searched, so a find here is always the earlier one. If
  // `first` is at 10 and `second` at 4, the range is 0 to 9 and 4 wins; without a `first` the
  // whole input is searched.
  const char* other = findByte(begin, before, second);
  return other != nullptr ? other : hit;
#endif
}

const char* findByteOrHigh(const char* begin, size_t count, char value) {
#if defined(TABULO_BYTE_SEARCH_SIMD)
  return gFindByteOrHigh(begin, count, value);
#else
  return findByteOrHighTail(begin, begin + count, value);
#endif
}

}  // namespace tabulo::platform
