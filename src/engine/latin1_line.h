// Reading a UTF-8 line whose characters all lie below U+0100 as one byte per
// character (Latin-1), without the general converter.
//
// Most non-ASCII lines of Western tables hold only such characters (é, ü,
// ñ, the no-break space); each is two UTF-8 bytes, C2 or C3 and one
// continuation byte, and stands for the code unit (C & 0x03) << 6 | (B &
// 0x3F). A line with any other sequence, well formed or not, is refused and
// takes the converter's path, which alone decides what it reads as.
#ifndef TABULO_ENGINE_LATIN1_LINE_H_
#define TABULO_ENGINE_LATIN1_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/row_arena.h"

namespace tabulo {

// Writes the units of the UTF-8 `line` into *bytes, one byte each, followed
// by RowArena::kReadSlack bytes of no meaning, and returns true; false, with
// *bytes unspecified, when some character of the line is not two bytes
// C2/C3 xx or one ASCII byte. *bytes only grows.
bool readUtf8AsLatin1(std::string_view line, std::vector<unsigned char>* bytes, uint32_t* length);

}  // namespace tabulo

#endif  // TABULO_ENGINE_LATIN1_LINE_H_
