/*
 * Builds request text and takes lists apart again: encode writes the element count and then each
 * element behind its own length, request puts the command and a comma in front, and decode walks
 * the list layout back.
 */
#include "support/requests.h"

#include <cstdio>

namespace tabulo::testing {

std::u16string encode(const std::vector<std::u16string>& elements) {
  auto field = [](size_t n) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%010zu", n);
    return std::u16string(buffer, buffer + 10);
  };
  std::u16string out = field(elements.size());
  for (const auto& e : elements) out += field(e.size()) + e;
  return out;
}

std::u16string request(const std::u16string& aliasAndCommand,
                       const std::vector<std::u16string>& elements) {
  return aliasAndCommand + u"," + encode(elements);
}

std::vector<std::u16string> decode(const std::u16string& list) {
  auto number = [&](size_t at) {
    size_t n = 0;
    for (size_t i = at; i < at + 10 && i < list.size(); ++i) n = n * 10 + (list[i] - u'0');
    return n;
  };
  std::vector<std::u16string> out;
  // Too short to hold the count field, so the result is empty.
  if (list.size() < 10) return out;
  const size_t count = number(0);
  size_t at = 10;
  for (size_t k = 0; k < count && at + 10 <= list.size(); ++k) {
    const size_t n = number(at);
    // substr clips, so a length past the end yields the units that remain.
    out.push_back(list.substr(at + 10, n));
    at += 10 + n;
  }
  return out;
}

}  // namespace tabulo::testing
