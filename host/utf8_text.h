// UTF-8 text of the shell and of script files, on every platform.
//
// The shell works on UTF-8 internally, whatever the platform's narrow
// charset (host_text.h) is: on Windows the ANSI code page may be a double-byte
// one whose trail bytes include '\' and '|', which would break words apart.
// These conversions are plain code, the same on every platform, and read and
// write exactly as the POSIX UTF-8 conversion of the module does: an invalid
// or cut-off sequence decodes to U+FFFD (one per lead byte), a lone
// surrogate encodes to '?'.
#ifndef TABULO_HOST_UTF8_TEXT_H_
#define TABULO_HOST_UTF8_TEXT_H_

#include <string>
#include <string_view>

#include "host/host_text.h"

namespace tabulo::host {

Text fromUtf8(std::string_view utf8);
std::string toUtf8(std::u16string_view text);

// True when every byte sequence of `bytes` is well-formed UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF, nothing cut off).
bool isValidUtf8(std::string_view bytes);

// The UTF-8 signature EF BB BF.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace tabulo::host

#endif  // TABULO_HOST_UTF8_TEXT_H_
