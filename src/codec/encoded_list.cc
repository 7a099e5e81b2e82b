/*
 * Converts between string lists and their length-prefixed text, and splits requests that carry
 * such a list. Encoders add up the exact size first, allocate once and then fill the buffer from
 * left to right. The decoder walks from one length field to the next and clips at the end of the
 * text; parseRequest finds the alias and command and leaves the rest to it.
 */
#include "codec/encoded_list.h"

#include <algorithm>
#include <cstring>

#include "foundation/guarded_map.h"
#include "foundation/text_rules.h"

namespace tabulo {
namespace {

constexpr int32_t kFieldWidth = 10;

// Writes "%010d" of a non-negative value into out[0..10).
void writeField(char16_t* out, int64_t value) {
  // Digits are produced from the right, and the loop runs through all ten places, which gives the
  // zero padding: 42 becomes 0000000042.
  for (int i = kFieldWidth - 1; i >= 0; --i) {
    out[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
}

// Reads a count or length field: at most ten units from `at`, never past
// `length`, the way atol reads it.
int64_t readField(const char16_t* text, int64_t length, int64_t at) {
  // Also covers null text: decodeList sets the length to 0 for it, so the pointer is never read.
  if (at >= length) return 0;
  const int64_t available = std::min<int64_t>(kFieldWidth, length - at);
  return readInteger(text + at, static_cast<size_t>(available));
}

bool isRequestSpace(char16_t unit) { return unit != 0 && isTrimSpace(unit); }

}  // namespace

WideString DecodedList::at(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(texts.size())) return WideString();
  return texts[static_cast<size_t>(index)];
}

WideString encodeList(std::initializer_list<ListItem> strings, const char* prefix) {
  const int64_t prefixLength = static_cast<int64_t>(std::strlen(prefix));
  // The sum is kept in 64 bits so that it cannot wrap before checkedTextLength judges it. For
  // {"ab", ""} it is 10 + 12 + 10 = 32 units.
  int64_t total = prefixLength + kFieldWidth;
  for (const ListItem& s : strings) total += kFieldWidth + static_cast<int64_t>(s.text.length());
  WideString out;
  out.resizeForOverwrite(checkedTextLength(total));
  char16_t* units = out.mutableBuffer();
  for (int64_t i = 0; i < prefixLength; ++i) units[i] = static_cast<unsigned char>(prefix[i]);
  int64_t at = prefixLength;
  writeField(units + at, static_cast<int64_t>(strings.size()));
  at += kFieldWidth;
  for (const ListItem& s : strings) {
    writeField(units + at, s.text.length());
    at += kFieldWidth;
    std::copy(s.text.buffer(), s.text.buffer() + s.text.length(), units + at);
    at += s.text.length();
  }
  return out;
}

void decodeList(const char16_t* text, int32_t length, int32_t start, DecodedList* out) {
  out->texts.clear();
  out->trailingEmpty = 0;
  if (text == nullptr || length < 0) length = 0;
  int64_t remaining = readField(text, length, start);
  if (remaining <= 0) return;
  int64_t position = static_cast<int64_t>(start) + kFieldWidth;
  // Once a length field's text would start at or past the end, every
  // further element is empty.
  while (remaining > 0 && position + kFieldWidth < length) {
    const int64_t declared = readField(text, length, position);
    const int64_t from = position + kFieldWidth;
    // Counted off before either branch, so the early break below still leaves the right number of
    // empty elements. With a count of 3 and a negative first length, one text is stored and 2
    // remain.
    --remaining;
    if (declared < 0) {
      // Never written by the encoder: the rest of the text up to its first
      // zero unit is this element, and all further elements are empty.
      int64_t end = from;
      while (end < length && text[end] != 0) ++end;
      out->texts.emplace_back(text + from, static_cast<int32_t>(end - from));
      break;
    }
    // A length beyond the end is cut to what is there: 5 declared over "ab" takes 2 units.
    const int64_t taken = std::min<int64_t>(declared, length - from);
    out->texts.emplace_back(text + from, static_cast<int32_t>(taken));
    // Advances by the declared length, not the taken one. After a cut element the position lies
    // past the end, which stops the loop.
    position = from + declared;
  }
  out->trailingEmpty = remaining;
}

ParsedRequest parseRequest(const char16_t* text, int32_t length) {
  ParsedRequest request;
  if (text == nullptr) length = 0;
  int32_t i = 0;
  while (i < length && isRequestSpace(text[i])) ++i;
  // The alias runs to the first dot and the command to the first comma, so further dots belong to
  // the command: "lib.a.b," gives "lib" and "a.b".
  int32_t from = i;
  while (i < length && text[i] != 0 && text[i] != u'.') ++i;
  request.alias = WideString(text + from, i - from);
  if (i < length && text[i] == u'.') ++i;
  from = i;
  while (i < length && text[i] != 0 && text[i] != u',') ++i;
  request.command = WideString(text + from, i - from);
  if (i < length && text[i] == u',') ++i;
  while (i < length && isRequestSpace(text[i])) ++i;

  DecodedList list;
  decodeList(text, length, i, &list);
  if (list.size() == 0) return request;
  request.returnTarget = list.at(0);
  const int64_t stored = static_cast<int64_t>(list.texts.size());
  // Element 0 was the return target, so names sit at odd indexes and values right after them. A
  // name without a value gets the empty text from at().
  for (int64_t k = 1; k < list.size(); k += 2) {
    if (k >= stored) {
      // Only empty names and values are left; storing them all leaves one
      // empty parameter under the empty key.
      request.parameters.emplace_back(WideString(), WideString());
      break;
    }
    request.parameters.emplace_back(list.at(k), list.at(k + 1));
  }
  return request;
}

WideString buildResultList(const std::vector<std::pair<WideString, WideString>>& pairsNewestFirst) {
  TextMap<int32_t> written;
  std::vector<const std::pair<WideString, WideString>*> kept;
  int64_t total = kFieldWidth;
  for (const auto& pair : pairsNewestFirst) {
    // The pairs arrive newest first, so the first one seen for a target holds its latest value and
    // later ones are dropped.
    if (written.find(pair.first, nullptr)) continue;
    written.set(pair.first, 1);
    // Only pointers are kept; they stay valid because the caller's vector is not changed during
    // the call.
    kept.push_back(&pair);
    total += 2 * kFieldWidth + static_cast<int64_t>(pair.first.length()) +
             static_cast<int64_t>(pair.second.length());
  }
  WideString out;
  out.resizeForOverwrite(checkedTextLength(total));
  char16_t* units = out.mutableBuffer();
  // The count is of texts, not pairs, hence the factor 2.
  writeField(units, 2 * static_cast<int64_t>(kept.size()));
  int64_t at = kFieldWidth;
  for (const auto* pair : kept) {
    for (const WideString* s : {&pair->first, &pair->second}) {
      writeField(units + at, s->length());
      at += kFieldWidth;
      std::copy(s->buffer(), s->buffer() + s->length(), units + at);
      at += s->length();
    }
  }
  return out;
}

WideString buildResultList(std::vector<std::pair<WideString, WideString>>&& pairsNewestFirst) {
  if (pairsNewestFirst.size() != 1) {
    // The const reference selects the copying overload, which handles zero or several pairs.
    const auto& pairs = pairsNewestFirst;
    return buildResultList(pairs);
  }
  const WideString& target = pairsNewestFirst[0].first;
  // Only the value is moved out. The name stays in its pair, so the reference to it remains usable
  // below.
  WideString out = std::move(pairsNewestFirst[0].second);
  const int64_t valueLength = out.length();
  const int64_t head = 3 * kFieldWidth + target.length();
  // Growing keeps the value's units; a large buffer grows where it lies.
  out.resize(checkedTextLength(head + valueLength));
  char16_t* units = out.mutableBuffer();
  // This must run before the head is written, because the head covers the value's old place. The
  // two ranges overlap when the value is longer than the head, which memmove allows. For target
  // "Result" and a value of 5 units the head is 36 units and the list 41.
  std::memmove(units + head, units, static_cast<size_t>(valueLength) * sizeof(char16_t));
  writeField(units, 2);
  writeField(units + kFieldWidth, target.length());
  std::copy(target.buffer(), target.buffer() + target.length(), units + 2 * kFieldWidth);
  writeField(units + 2 * kFieldWidth + target.length(), valueLength);
  return out;
}

}  // namespace tabulo
