/*
 * Cuts the text in one pass from left to right, searching through views of both buffers and
 * building strings only for the pieces.
 */
#include "engine/split_text.h"

#include <string_view>

namespace tabulo {

void splitText(const WideString& text, const WideString& separator, StringList* pieces) {
  pieces->clear();
  const std::u16string_view whole(text.buffer(), text.length());
  const std::u16string_view cut(separator.buffer(), separator.length());
  if (whole.empty()) return;
  if (cut.empty()) {
    pieces->pushBack(text);
    return;
  }
  size_t from = 0;
  for (;;) {
    const size_t at = whole.find(cut, from);
    const size_t stop = at == std::u16string_view::npos ? whole.size() : at;
    pieces->pushBack(WideString(whole.data() + from, static_cast<int32_t>(stop - from)));
    if (at == std::u16string_view::npos) return;
    // Resumes past the whole separator: "a\t" leaves from at 2, so the next round adds the empty
    // last piece.
    from = at + cut.size();
  }
}

}  // namespace tabulo
