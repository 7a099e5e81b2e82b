/*
 * Converts between UTF-8 and UTF-16 and checks UTF-8 for validity. fromUtf8 and isValidUtf8 both
 * step through the bytes with decodeOne, so they agree on what a fault is. The conversions report
 * no error: a fault becomes U+FFFD or '?' in the output, and isValidUtf8 is the way to tell it
 * from real text.
 */
#include "host/utf8_text.h"

#include <cstdint>

namespace tabulo::host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence at bytes[i] and moves i past it; U+FFFD for an
// invalid or cut-off sequence, which then consumes its lead byte and the
// continuation bytes that were valid before the fault.
char32_t decodeOne(std::string_view bytes, size_t& i) {
  const unsigned lead = static_cast<unsigned char>(bytes[i++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t code;
  char32_t minimum;
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes; both fall to
  // the last branch, as do F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= bytes.size() || (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
      return kReplacement;
    }
    // E8 A1 A8 builds up as 0x8, 0x221, 0x8868.
    code = (code << 6) | (static_cast<unsigned char>(bytes[i++]) & 0x3F);
  }
  // These faults show only in the finished value: E0 80 80 gives 0, below its minimum of 0x800,
  // and ED A0 80 gives the surrogate 0xD800.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return kReplacement;
  }
  return code;
}

}  // namespace

Text fromUtf8(std::string_view utf8) {
  Text out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const char32_t code = decodeOne(utf8, i);
    if (code < 0x10000) {
      out.push_back(static_cast<char16_t>(code));
    } else {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, make D83D, and its lower ten,
      // 0x200, make DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The increment steps over the low surrogate, which would otherwise be read again as a lone
      // one.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      out.push_back('?');
      continue;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    const char32_t code = decodeOne(bytes, i);
    // A replacement is a fault unless the bytes spell U+FFFD itself.
    if (code == kReplacement && bytes.substr(start, i - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

}  // namespace tabulo::host
