// UTF-8 to UTF-16, shared by both backends: the POSIX narrow conversion when
// the narrow charset is UTF-8, and files marked as UTF-8 everywhere.
#include <cstdint>

#include "platform/code_page.h"

namespace tabulo::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one sequence at bytes[i]; returns the code point (U+FFFD for an
// invalid or cut-off sequence) and advances i past what it consumed.
uint32_t decodeOne(const unsigned char* bytes, size_t count, size_t& i) {
  const unsigned lead = bytes[i++];
  if (lead < 0x80) return lead;
  int extra;
  uint32_t cp;
  uint32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1; cp = lead & 0x1F; minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2; cp = lead & 0x0F; minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3; cp = lead & 0x07; minimum = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= count || (bytes[i] & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (bytes[i++] & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return kReplacement;
  }
  return cp;
}

}  // namespace

size_t utf8ToWide(const char* bytes, size_t byteCount, char16_t* out, size_t capacity) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  size_t written = 0;
  size_t i = 0;
  while (i < byteCount) {
    // Runs of ASCII are by far the most common input.
    if (in[i] < 0x80) {
      if (out != nullptr && written < capacity) out[written] = in[i];
      ++written;
      ++i;
      continue;
    }
    const uint32_t cp = decodeOne(in, byteCount, i);
    if (cp >= 0x10000) {
      if (out != nullptr && written + 1 < capacity) {
        out[written] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out[written + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      written += 2;
    } else {
      if (out != nullptr && written < capacity) out[written] = static_cast<char16_t>(cp);
      ++written;
    }
  }
  return written;
}

}  // namespace tabulo::platform
