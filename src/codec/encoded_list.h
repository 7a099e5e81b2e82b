// EncodedList: the length-prefixed string-list format of requests, results,
// monikers and window messages.
//
// Text form: a ten-digit zero-padded count ("%010d"), then for each string a
// ten-digit length in UTF-16 units and the string itself, unchanged. Nothing
// is escaped; only the length fields are ever read.
//
// Decoding never fails and never reads outside the text: a list that ends
// early still yields exactly the declared number of elements (those that
// fit, one cut short, and empty ones for the rest). A hostile count such as
// 2147483647 over a few characters is kept cheap: the run of empty elements
// at the end is represented by its length, never materialised, so time and
// memory stay proportional to the text.
#ifndef TABULO_CODEC_ENCODED_LIST_H_
#define TABULO_CODEC_ENCODED_LIST_H_

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/wide_string.h"

namespace tabulo {

// The elements of a decoded list: `texts` in order, then `trailingEmpty`
// further empty elements.
struct DecodedList {
  std::vector<WideString> texts;
  int64_t trailingEmpty = 0;

  int64_t size() const { return static_cast<int64_t>(texts.size()) + trailingEmpty; }
  // The element at `index`; the empty text past the stored ones.
  WideString at(int64_t index) const;
};

// One string of a list to encode, borrowed for the call.
struct ListItem {
  ListItem(const WideString& s) : text(s) {}  // NOLINT: lists are written as {a, b}
  const WideString& text;
};

// The encoded list of `strings`, after `prefix` (ASCII text, such as a
// message tag; may be empty). Sized first and written once; throws
// std::length_error when the result would be longer than a string holds.
WideString encodeList(std::initializer_list<ListItem> strings, const char* prefix = "");

// Decodes the list that starts at `start` within text[0, length).
void decodeList(const char16_t* text, int32_t length, int32_t start, DecodedList* out);

struct ParsedRequest {
  WideString alias;
  WideString command;
  WideString returnTarget;
  // (name, value) in request order. A run of empty trailing elements adds at
  // most one ("", "") pair, which is what storing all of them would leave.
  std::vector<std::pair<WideString, WideString>> parameters;
};

// Splits "alias.command,<EncodedList>" (leading whitespace allowed; the
// alias and command end at a zero unit as well).
ParsedRequest parseRequest(const char16_t* text, int32_t length);

// Builds the result list of a synchronous call from the delivered pairs,
// most recent first: each target name once, with its most recent value.
WideString buildResultList(const std::vector<std::pair<WideString, WideString>>& pairsNewestFirst);
// The same, free to take the pairs' texts: a single pair's value (a window
// of a whole table, say) becomes the list in its own buffer, moved up behind
// the list's head, so the text is never held twice.
WideString buildResultList(std::vector<std::pair<WideString, WideString>>&& pairsNewestFirst);

}  // namespace tabulo

#endif  // TABULO_CODEC_ENCODED_LIST_H_
