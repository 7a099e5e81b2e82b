// Request and list decoding on arbitrary text: decoding yields exactly the
// declared number of elements without reading outside the text, encoding
// then decoding gives the list back, and result lists keep each target once
// with its most recent value.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "codec/encoded_list.h"

namespace {

using tabulo::WideString;

std::u16string units(const WideString& s) { return std::u16string(s.buffer(), s.length()); }

// The declared count the way a reader of the format computes it.
int64_t declaredCount(const std::u16string& text) {
  size_t i = 0;
  const size_t end = text.size() < 10 ? text.size() : 10;
  while (i < end && (text[i] == u' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  bool negative = false;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  // Ten digits can exceed 32 bits; such counts read as the 32-bit limit.
  if (value > 2147483647) value = 2147483647;
  return negative ? -value : value;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes become code units two by two; an odd last byte is one unit.
  std::u16string text;
  for (size_t i = 0; i < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0)));
  }
  const auto length = static_cast<int32_t>(text.size());

  tabulo::DecodedList list;
  tabulo::decodeList(text.data(), length, 0, &list);
  const int64_t declared = declaredCount(text);
  check(list.size() == (declared > 0 ? declared : 0));
  size_t stored = 0;
  for (const WideString& element : list.texts) stored += element.length();
  check(stored <= text.size());

  tabulo::parseRequest(text.data(), length);

  // Round trip: cut the text into pieces at '|' and encode them.
  std::vector<WideString> pieces;
  size_t from = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'|') {
      pieces.emplace_back(text.data() + from, static_cast<int32_t>(i - from));
      from = i + 1;
    }
  }
  if (pieces.size() > 4) pieces.resize(4);
  while (pieces.size() < 4) pieces.emplace_back();
  const WideString encoded = tabulo::encodeList({pieces[0], pieces[1], pieces[2], pieces[3]});
  tabulo::DecodedList back;
  tabulo::decodeList(encoded.buffer(), encoded.length(), 0, &back);
  check(back.size() == 4);
  for (int k = 0; k < 4; ++k) check(units(back.at(k)) == units(pieces[k]));

  // Result lists: pieces as (target, value) pairs, newest first.
  std::vector<std::pair<WideString, WideString>> pairs;
  for (size_t k = 0; k + 1 < pieces.size(); k += 2) pairs.emplace_back(pieces[k], pieces[k + 1]);
  const WideString result = tabulo::buildResultList(pairs);
  tabulo::DecodedList decoded;
  tabulo::decodeList(result.buffer(), result.length(), 0, &decoded);
  std::map<std::u16string, std::u16string> newest;
  for (const auto& [target, value] : pairs) {
    // Targets compare up to their first zero unit, as the registry keys do.
    const std::u16string key(target.buffer());
    if (newest.count(key) == 0) newest[key] = units(value);
  }
  check(decoded.size() == static_cast<int64_t>(2 * newest.size()));
  for (int64_t k = 0; k + 1 < decoded.size(); k += 2) {
    const std::u16string key(decoded.at(k).buffer());
    check(newest.count(key) == 1 && newest[key] == units(decoded.at(k + 1)));
  }
  return 0;
}
