// Finding ASCII values (line ends, Ctrl-Z, quotes) among the bytes of a
// narrow or UTF-8 batch or the units of a UTF-16 one, with the platform's
// fast byte search.
#ifndef TABULO_ENGINE_ASCII_SEARCH_H_
#define TABULO_ENGINE_ASCII_SEARCH_H_

#include <cstddef>

namespace tabulo {

// The index of the first of `count` elements equal to `ascii` (below 0x80),
// or `count`.
size_t findAscii(const char* bytes, size_t count, char ascii);
size_t findAscii(const char16_t* units, size_t count, char ascii);

// The index of the first of `count` elements equal to `first` or `second`
// (both below 0x80), or `count`.
size_t findEitherAscii(const char* bytes, size_t count, char first, char second);
size_t findEitherAscii(const char16_t* units, size_t count, char first, char second);

}  // namespace tabulo

#endif  // TABULO_ENGINE_ASCII_SEARCH_H_
