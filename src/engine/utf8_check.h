// Whether bytes are well-formed UTF-8, by the Unicode standard's table of
// well-formed byte sequences: no overlong forms (C0, C1, E0 80..9F, F0
// 80..8F), no encoded surrogates (ED A0..BF), nothing above U+10FFFF (F4
// 90.., F5..FF), no continuation byte without its lead and no lead without
// all of its continuation bytes.
//
// A table file without a byte-order mark reads as UTF-8 when all of its
// text passes this check and holds at least one sequence of more than one
// byte (line_batches.h); the reader decides on a first stretch and the row
// parser checks every line that holds a byte above 0x7F.
#ifndef TABULO_ENGINE_UTF8_CHECK_H_
#define TABULO_ENGINE_UTF8_CHECK_H_

#include <cstddef>
#include <stdexcept>

namespace tabulo {

enum class Utf8Form {
  kWellFormed,
  kIllFormed,
  // Well formed up to a sequence that the last bytes begin and do not
  // finish: the bytes that follow decide.
  kCutAtEnd,
};

Utf8Form checkUtf8(const unsigned char* bytes, size_t count);

inline bool isWellFormedUtf8(const char* bytes, size_t count) {
  return checkUtf8(reinterpret_cast<const unsigned char*>(bytes), count) == Utf8Form::kWellFormed;
}

// Thrown by a load that read a file without a mark as UTF-8 and then met
// text that is not well-formed UTF-8: the file is read again in the
// system's charset (table_loader.h). Never leaves the loader.
class NotUtf8Text : public std::runtime_error {
 public:
  NotUtf8Text() : std::runtime_error("the text is not well-formed UTF-8") {}
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_UTF8_CHECK_H_
