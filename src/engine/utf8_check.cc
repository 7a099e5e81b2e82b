#include "engine/utf8_check.h"

#include <cstdint>
#include <cstring>

namespace tabulo {

Utf8Form checkUtf8(const unsigned char* bytes, size_t count) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  while (i < count) {
    // ASCII eight bytes at a time: most of a table's text.
    if (i + 8 <= count) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The sequence's length and the range of its second byte; the bytes
    // after the second are 80..BF.
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return Utf8Form::kIllFormed;
    }
    for (size_t k = 1; k < length; ++k) {
      if (i + k == count) return Utf8Form::kCutAtEnd;
      const unsigned char next = bytes[i + k];
      const bool fits = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
      if (!fits) return Utf8Form::kIllFormed;
    }
    i += length;
  }
  return Utf8Form::kWellFormed;
}

}  // namespace tabulo
