#include "engine/ascii_search.h"

#include <bit>

#include "platform/byte_search.h"

namespace tabulo {
namespace {

// Units through their bytes: a unit of an ASCII value has that value as its
// low byte, which comes first in the machine's little-endian order, and a
// zero high byte. A byte hit elsewhere (a high byte, or the low byte of a
// larger unit) is passed over.
template <typename Search>
size_t findUnitByBytes(const char16_t* units, size_t count, Search search) {
  const char* bytes = reinterpret_cast<const char*>(units);
  const size_t byteCount = count * sizeof(char16_t);
  size_t from = 0;
  while (from < byteCount) {
    const char* hit = search(bytes + from, byteCount - from);
    if (hit == nullptr) break;
    const size_t at = static_cast<size_t>(hit - bytes);
    if (at % 2 == 0 && bytes[at + 1] == 0) return at / 2;
    from = at + 1;
  }
  return count;
}

}  // namespace

size_t findAscii(const char* bytes, size_t count, char ascii) {
  const char* hit = platform::findByte(bytes, count, ascii);
  return hit == nullptr ? count : static_cast<size_t>(hit - bytes);
}

size_t findEitherAscii(const char* bytes, size_t count, char first, char second) {
  const char* hit = platform::findEitherByte(bytes, count, first, second);
  return hit == nullptr ? count : static_cast<size_t>(hit - bytes);
}

size_t findAscii(const char16_t* units, size_t count, char ascii) {
  if constexpr (std::endian::native == std::endian::little) {
    return findUnitByBytes(units, count, [ascii](const char* from, size_t n) {
      return platform::findByte(from, n, ascii);
    });
  } else {
    size_t i = 0;
    while (i < count && units[i] != static_cast<char16_t>(ascii)) ++i;
    return i;
  }
}

size_t findEitherAscii(const char16_t* units, size_t count, char first, char second) {
  if constexpr (std::endian::native == std::endian::little) {
    return findUnitByBytes(units, count, [first, second](const char* from, size_t n) {
      return platform::findEitherByte(from, n, first, second);
    });
  } else {
    size_t i = 0;
    while (i < count && units[i] != static_cast<char16_t>(first) &&
           units[i] != static_cast<char16_t>(second)) {
      ++i;
    }
    return i;
  }
}

}  // namespace tabulo
