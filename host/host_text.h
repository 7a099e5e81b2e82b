// Text helpers of the host library.
//
// The module speaks UTF-16; a host reads and writes the console and files in
// the platform's narrow charset (UTF-8 on POSIX, the ANSI code page on
// Windows). Text is std::u16string inside the host and narrow std::string at
// its edges; the conversion goes through the platform layer.
#ifndef TABULO_HOST_HOST_TEXT_H_
#define TABULO_HOST_HOST_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabulo::host {

using Text = std::u16string;

// Narrow text (the platform charset) to UTF-16 and back.
Text widen(std::string_view narrow);
std::string narrow(std::u16string_view text);

// Equality with the letters A-Z folded, as the module compares names.
bool equalsNoCase(std::u16string_view a, std::u16string_view b);
// The module's alias and command key: trimmed, then A-Z upper-cased.
Text canonicalName(std::u16string_view name);

// Pieces of `text` between `separator`s; an empty text gives no pieces.
std::vector<Text> splitText(std::u16string_view text, char16_t separator);

// Reads a decimal integer the way the module reads codes ("-3", "0").
int32_t readCode(std::u16string_view text);

// Decimal text of a number.
Text decimal(int64_t value);

}  // namespace tabulo::host

#endif  // TABULO_HOST_HOST_TEXT_H_
