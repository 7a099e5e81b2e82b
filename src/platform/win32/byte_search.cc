// Windows byte search: eight bytes at a time (the runtime's memchr reads one
// byte per step). Windows runs little endian.
#include "platform/byte_search.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tabulo::platform {

const char* findByte(const char* begin, size_t count, char value) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(value);
  const char* const end = begin + count;
  while (end - begin >= 8) {
    uint64_t word;
    std::memcpy(&word, begin, sizeof word);
    word ^= pattern;  // the bytes equal to `value` are now zero
    // The lowest set top bit marks the first zero byte exactly (a borrow
    // only ever reaches bytes above a zero one).
    const uint64_t zeros = (word - kOnes) & ~word & kHighBits;
    if (zeros != 0) return begin + std::countr_zero(zeros) / 8;
    begin += 8;
  }
  for (; begin < end; ++begin) {
    if (*begin == value) return begin;
  }
  return nullptr;
}

}  // namespace tabulo::platform
