// Windows byte search: eight bytes at a time (the runtime's memchr reads one
// byte per step). Windows runs little endian.
#include "platform/byte_search.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tabulo::platform {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t pattern(char value) { return kOnes * static_cast<unsigned char>(value); }

// The top bit of each byte of `word` that equals the byte of `pattern`. The
// lowest set bit marks the first such byte exactly (a borrow only ever
// reaches bytes above a zero one); higher ones may be false.
uint64_t equalBytes(uint64_t word, uint64_t pattern) {
  word ^= pattern;  // the equal bytes are now zero
  return (word - kOnes) & ~word & kHighBits;
}

}  // namespace

const char* findByte(const char* begin, size_t count, char value) {
  const uint64_t wanted = pattern(value);
  const char* const end = begin + count;
  while (end - begin >= 8) {
    uint64_t word;
    std::memcpy(&word, begin, sizeof word);
    const uint64_t hits = equalBytes(word, wanted);
    if (hits != 0) return begin + std::countr_zero(hits) / 8;
    begin += 8;
  }
  for (; begin < end; ++begin) {
    if (*begin == value) return begin;
  }
  return nullptr;
}

const char* findEitherByte(const char* begin, size_t count, char first, char second) {
  const uint64_t firsts = pattern(first);
  const uint64_t seconds = pattern(second);
  const char* const end = begin + count;
  while (end - begin >= 8) {
    uint64_t word;
    std::memcpy(&word, begin, sizeof word);
    // Each mask's lowest bit is exact, so the lower of the two is the first hit.
    const uint64_t a = equalBytes(word, firsts);
    const uint64_t b = equalBytes(word, seconds);
    if ((a | b) != 0) {
      const int at = std::countr_zero(a) < std::countr_zero(b) ? std::countr_zero(a) : std::countr_zero(b);
      return begin + at / 8;
    }
    begin += 8;
  }
  for (; begin < end; ++begin) {
    if (*begin == first || *begin == second) return begin;
  }
  return nullptr;
}

const char* findByteOrHigh(const char* begin, size_t count, char value) {
  const uint64_t wanted = pattern(value);
  const char* const end = begin + count;
  while (end - begin >= 8) {
    uint64_t word;
    std::memcpy(&word, begin, sizeof word);
    // Both masks' lowest bits are exact: a byte above 0x7F has its own top
    // bit, and `value` is below 0x80.
    const uint64_t hits = (word & kHighBits) | equalBytes(word, wanted);
    if (hits != 0) return begin + std::countr_zero(hits) / 8;
    begin += 8;
  }
  for (; begin < end; ++begin) {
    if (*begin == value || static_cast<unsigned char>(*begin) >= 0x80) return begin;
  }
  return nullptr;
}

}  // namespace tabulo::platform
