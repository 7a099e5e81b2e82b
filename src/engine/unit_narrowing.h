// Narrowing UTF-16 units to bytes, sixteen at a time.
#ifndef TABULO_ENGINE_UNIT_NARROWING_H_
#define TABULO_ENGINE_UNIT_NARROWING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabulo {

// Writes the low byte of each of `count` units, sixteen at a time: up to 15
// units past the end are read and up to 15 bytes past it written (values of
// no meaning). GCC and Clang (the compilers of both platforms) make a group
// one vector conversion; a plain loop stays scalar at our optimisation level.
#if defined(__GNUC__)
typedef uint16_t UnitGroup __attribute__((vector_size(32)));
typedef unsigned char ByteGroup __attribute__((vector_size(16)));

inline void narrowUnitGroups(const char16_t* units, size_t count, unsigned char* bytes) {
  for (size_t i = 0; i < count; i += 16) {
    UnitGroup group;
    std::memcpy(&group, units + i, sizeof group);
    const ByteGroup narrow = __builtin_convertvector(group, ByteGroup);
    std::memcpy(bytes + i, &narrow, sizeof narrow);
  }
}

// The high bytes of `count` units ORed together (sixteen at a time, the
// last few one by one).
inline uint16_t highUnitBits(const char16_t* units, size_t count) {
  UnitGroup high = {};
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    UnitGroup group;
    std::memcpy(&group, units + i, sizeof group);
    high |= group;
  }
  uint16_t bits = 0;
  for (int k = 0; k < 16; ++k) bits |= high[k];
  for (; i < count; ++i) bits |= units[i];
  return static_cast<uint16_t>(bits & 0xFF00);
}
#else
inline void narrowUnitGroups(const char16_t* units, size_t count, unsigned char* bytes) {
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(units[i]);
}

inline uint16_t highUnitBits(const char16_t* units, size_t count) {
  uint16_t bits = 0;
  for (size_t i = 0; i < count; ++i) bits |= units[i];
  return static_cast<uint16_t>(bits & 0xFF00);
}
#endif

}  // namespace tabulo

#endif  // TABULO_ENGINE_UNIT_NARROWING_H_
