// The bytes that a converter reads as the code unit of their own value, so
// that a line made only of such bytes is its own text and needs no
// conversion.
//
// Found once per converter by asking it: each byte 0x01..0xFF alone, then
// every such byte beside every other, so that a byte that reads as itself
// alone but starts or ends a longer sequence next to another is left out.
// In UTF-8 and every Windows code page the ASCII bytes all read as
// themselves; in glibc's SHIFT_JIS 0x5C reads as U+00A5 and 0x7E as U+203E,
// in JOHAB 0x5C as U+20A9, and in ISO-2022-JP the byte ESC starts a shift.
// In a single-byte code page many high bytes read as themselves too (all of
// ISO 8859-1, Windows-1252's accents). A stateful charset, where a byte's
// reading depends on the bytes before it, gets an empty table. A zero byte
// never counts (rows of bytes hold none).
#ifndef TABULO_ENGINE_SELF_READING_BYTES_H_
#define TABULO_ENGINE_SELF_READING_BYTES_H_

#include <cstddef>
#include <string_view>

namespace tabulo {

class SelfReadingBytes {
 public:
  // A conversion from narrow bytes to UTF-16 as platform/code_page.h
  // defines it (counting when `out` is null).
  using Converter = size_t (*)(const char* bytes, size_t byteCount, char16_t* out,
                               size_t capacity);

  // An empty table: no byte reads as itself.
  SelfReadingBytes() = default;
  static SelfReadingBytes of(Converter convert, bool stateful);

  // Whether every byte 0x01..0x7F reads as itself.
  bool allAscii() const { return allAscii_; }
  // Whether any byte reads as itself.
  bool any() const { return any_; }
  // True when every byte of the line reads as itself.
  bool lineReadsAsItself(std::string_view line) const;

 private:
  bool readsAsItself_[256] = {};
  bool allAscii_ = false;
  bool any_ = false;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_SELF_READING_BYTES_H_
