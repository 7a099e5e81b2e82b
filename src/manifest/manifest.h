// The texts that describe the plugin to the host: the command list, the
// alias list and the XML manifest.
//
// Each is built anew on the calling thread from the registries, walking each
// registry one guarded step at a time; nothing is cached. Lines of the
// manifest end with a single LF.
#ifndef TABULO_MANIFEST_MANIFEST_H_
#define TABULO_MANIFEST_MANIFEST_H_

#include <cstdint>

#include "foundation/wide_string.h"

namespace tabulo {

struct CommandDescriptor;
struct ParameterDescriptor;

WideString commandListText();
WideString aliasListText();
WideString manifestText();
WideString commandElement(const CommandDescriptor& descriptor, int32_t async);
WideString parameterElement(const ParameterDescriptor& parameter);

// '"' '&' '\'' '<' '>' become entities; every other unit becomes its
// UTF-8-style byte values, one unit each.
WideString xmlEscape(const WideString& text);
// A-Z a-z 0-9 stay; a blank stays when `keepBlanks`, else '+'; everything
// else becomes "%xx" for each of its UTF-8-style byte values.
WideString percentEncode(const WideString& text, bool keepBlanks);
// Units 7 to 13 become backslash escapes (\a \b \t \n \v \f \r).
WideString escapeControls(const WideString& text);

}  // namespace tabulo

#endif  // TABULO_MANIFEST_MANIFEST_H_
