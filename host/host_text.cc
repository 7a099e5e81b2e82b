/*
 * Converts text at the host's edges and compares, trims and splits it inside. Both conversions
 * call the platform twice, first without an output buffer to learn the length and then to fill a
 * string of that size. Name matching goes through foldUpper one unit at a time, so folding does
 * not change a text's length.
 */
#include "host/host_text.h"

#include "foundation/text_rules.h"
#include "platform/code_page.h"

namespace tabulo::host {

Text widen(std::string_view narrowText) {
  const size_t count = platform::narrowToWide(narrowText.data(), narrowText.size(), nullptr, 0);
  Text out(count, u'\0');
  platform::narrowToWide(narrowText.data(), narrowText.size(), out.data(), count);
  return out;
}

std::string narrow(std::u16string_view text) {
  const size_t count = platform::wideToNarrow(text.data(), text.size(), nullptr, 0);
  std::string out(count, '\0');
  platform::wideToNarrow(text.data(), text.size(), out.data(), count);
  return out;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
  // Unequal lengths can be rejected early, and the loop may then index both texts with i.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldUpper(a[i]) != foldUpper(b[i])) return false;
  }
  return true;
}

Text canonicalName(std::u16string_view name) {
  size_t from = 0;
  size_t to = name.size();
  while (from < to && isTrimSpace(name[from])) ++from;
  while (to > from && isTrimSpace(name[to - 1])) --to;
  Text out(name.substr(from, to - from));
  for (char16_t& unit : out) unit = foldUpper(unit);
  return out;
}

// Empty pieces are kept: "a,,b," split at commas gives "a", "", "b" and "".
std::vector<Text> splitText(std::u16string_view text, char16_t separator) {
  std::vector<Text> pieces;
  if (text.empty()) return pieces;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    if (at == std::u16string_view::npos) {
      pieces.emplace_back(text.substr(from));
      return pieces;
    }
    pieces.emplace_back(text.substr(from, at - from));
    from = at + 1;
  }
}

int32_t readCode(std::u16string_view text) { return readInteger(text.data(), text.size()); }

Text decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  // Digits and the minus sign are ASCII, so each char widens directly to its UTF-16 unit.
  return Text(digits.begin(), digits.end());
}

}  // namespace tabulo::host
