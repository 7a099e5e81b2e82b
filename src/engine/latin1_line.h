// Reading a UTF-8 line whose characters all lie below U+0100 as one byte per
// character (Latin-1), without the general converter, and listing its TABs
// in the same pass (platform/utf8_latin1.h says which lines it takes).
//
// A line with any other sequence, well formed or not, is refused and takes
// the converter's path, which alone decides what it reads as.
#ifndef TABULO_ENGINE_LATIN1_LINE_H_
#define TABULO_ENGINE_LATIN1_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/utf8_latin1.h"

namespace tabulo {

// Writes the characters of the UTF-8 `line` into *bytes, one byte each,
// followed by RowArena::kReadSlack bytes of no meaning, and the offsets of
// its TABs into *tabs, and returns true; *text says how many of each. False,
// with the rest unspecified, when some character of the line is not two
// bytes C2/C3 xx or one ASCII byte. *bytes and *tabs only grow.
bool readUtf8AsLatin1(std::string_view line, std::vector<unsigned char>* bytes,
                      std::vector<uint32_t>* tabs, platform::Latin1Text* text);

}  // namespace tabulo

#endif  // TABULO_ENGINE_LATIN1_LINE_H_
