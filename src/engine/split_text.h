// splitText: cutting a text at every occurrence of a separator.
#ifndef TABULO_ENGINE_SPLIT_TEXT_H_
#define TABULO_ENGINE_SPLIT_TEXT_H_

#include "foundation/lists.h"
#include "foundation/wide_string.h"

namespace tabulo {

// Replaces the content of *pieces with the pieces of `text` between the
// occurrences of `separator`, searched exactly (case-sensitive) over the
// whole text, zero units included. An empty text gives no pieces at all; a
// text without the separator, or an empty separator, gives the whole text as
// one piece; a separator at the end gives an empty last piece.
void splitText(const WideString& text, const WideString& separator, StringList* pieces);

}  // namespace tabulo

#endif  // TABULO_ENGINE_SPLIT_TEXT_H_
