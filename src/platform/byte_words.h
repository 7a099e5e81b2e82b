// Eight bytes at a time in a plain 64-bit word: the helpers that the word
// paths of byte_positions.cc and utf8_latin1.cc share. Internal to the
// platform folder.
#ifndef TABULO_PLATFORM_BYTE_WORDS_H_
#define TABULO_PLATFORM_BYTE_WORDS_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tabulo::platform {

inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighBits = 0x8080808080808080ull;
inline constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// The top bit of each zero byte of x, exactly (no borrows between bytes).
inline uint64_t zeroBytes(uint64_t x) { return ~(((x & kLowBits) + kLowBits) | x | kLowBits); }

// Appends the offsets of the set bits of `mask`, `base` plus the bit's number
// divided by `bitsPerByte`, to positions[*count...]. Four slots are written
// whatever the number of bits, and more only when there are more than four:
// a loop that stops at the last bit mispredicts its end at nearly every call
// (a line holds a TAB every few bytes), which cost more than the pass.
// REQUIRES: kAppendBitsSpare slots of room after the last offset.
inline constexpr size_t kAppendBitsSpare = 4;
inline void appendBits(uint64_t mask, uint32_t base, unsigned bitsPerByte, uint32_t* positions,
                       uint32_t* count) {
  const auto bits = static_cast<uint32_t>(std::popcount(mask));
  uint32_t* out = positions + *count;
  for (int k = 0; k < 4; ++k) {
    out[k] = base + static_cast<uint32_t>(std::countr_zero(mask)) / bitsPerByte;
    mask &= mask - 1;
  }
  if (bits > 4) {
    for (uint32_t k = 4; k < bits; ++k) {
      out[k] = base + static_cast<uint32_t>(std::countr_zero(mask)) / bitsPerByte;
      mask &= mask - 1;
    }
  }
  *count += bits;
}

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_BYTE_WORDS_H_
