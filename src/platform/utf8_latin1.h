// Reading UTF-8 text whose characters all lie below U+0100 as Latin-1, one
// byte per character, and listing its TABs in the same pass.
//
// Such a character is one ASCII byte, or two bytes: C2 or C3, then a
// continuation byte B, standing for (lead & 0x03) << 6 | (B & 0x3F). Most
// non-ASCII lines of Western tables hold nothing else (é, ü, ñ, the
// no-break space). Any other byte sequence, well formed or not, is refused.
//
// On x86 the pass runs 16 bytes a step with SSSE3 where the processor has
// it (asked once); elsewhere eight ASCII bytes a step in a plain word and a
// byte at a time around the others. Every path gives the same answer:
// utf8_latin1_test.cc holds each one that the processor can run against the
// plain one.
#ifndef TABULO_PLATFORM_UTF8_LATIN1_H_
#define TABULO_PLATFORM_UTF8_LATIN1_H_

#include <cstddef>
#include <cstdint>

namespace tabulo::platform {

struct Latin1Text {
  uint32_t length = 0;    // bytes written, one per character
  uint32_t tabCount = 0;  // TAB positions written, in increasing order
  bool anyZero = false;   // some character is U+0000
};

// The bytes that a pass may write past the end of its text (values of no
// meaning).
inline constexpr size_t kLatin1WriteSlack = 16;

// The TAB offsets that a pass may write past the last one (values of no
// meaning).
inline constexpr size_t kLatin1TabSpare = 4;

// Reads the `size` bytes at `in` as above: their characters' bytes go to
// `out`, the offset in `out` of each TAB to `tabs`, and *text says how many
// of each there are. Returns false, with out, tabs and *text unspecified,
// when some character is anything else. Reads nothing past `in + size`.
// REQUIRES: `out` has room for size + kLatin1WriteSlack bytes, `tabs` for
// size + kLatin1TabSpare offsets; size < 2^32.
bool readUtf8AsLatin1(const unsigned char* in, size_t size, unsigned char* out, uint32_t* tabs,
                      Latin1Text* text);

enum class Latin1Path { kWord, kSsse3 };

// Whether this processor can run `path`.
bool latin1PathAvailable(Latin1Path path);
// readUtf8AsLatin1 by one given path, for tests.
// REQUIRES: latin1PathAvailable(path).
bool readUtf8AsLatin1By(Latin1Path path, const unsigned char* in, size_t size, unsigned char* out,
                        uint32_t* tabs, Latin1Text* text);

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_UTF8_LATIN1_H_
