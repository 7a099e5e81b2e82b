// Wildcard matching against a straightforward dynamic-programming matcher.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/text_rules.h"
#include "foundation/wide_string.h"

namespace {

char16_t fold(char16_t u) { return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u; }

bool referenceMatch(const std::u16string& s, const std::u16string& p) {
  // matches[i][j]: the first i units of s match the first j units of p.
  std::vector<std::vector<bool>> matches(s.size() + 1, std::vector<bool>(p.size() + 1, false));
  matches[0][0] = true;
  for (size_t j = 1; j <= p.size(); ++j) matches[0][j] = matches[0][j - 1] && p[j - 1] == u'*';
  for (size_t i = 1; i <= s.size(); ++i) {
    for (size_t j = 1; j <= p.size(); ++j) {
      if (p[j - 1] == u'*') {
        matches[i][j] = matches[i][j - 1] || matches[i - 1][j];
      } else {
        matches[i][j] = matches[i - 1][j - 1] && (p[j - 1] == u'?' || fold(p[j - 1]) == fold(s[i - 1]));
      }
    }
  }
  return matches[s.size()][p.size()];
}

// A small alphabet makes matches likely: letters in both cases, the two
// wildcards, a blank and a non-ASCII letter.
char16_t unitFor(uint8_t byte) {
  static constexpr char16_t kAlphabet[] = {u'a', u'b', u'A', u'B', u'*', u'?', u' ', 0xE9, u'c', u'*'};
  return kAlphabet[byte % 10];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 400) return 0;
  const size_t split = data[0] % size;
  std::u16string subject;
  std::u16string pattern;
  for (size_t i = 1; i < size; ++i) (i <= split ? subject : pattern).push_back(unitFor(data[i]));
  const bool fast = tabulo::wildcardMatch(subject.data(), subject.size(), pattern.data(), pattern.size());
  if (fast != referenceMatch(subject, pattern)) std::abort();
  if (tabulo::WideString(subject.c_str()).matchesWildcard(pattern.c_str()) != fast) std::abort();
  // Every unit of the alphabet fits in a byte: the subject as a row of byte
  // text must match alike.
  const std::basic_string<unsigned char> bytes(subject.begin(), subject.end());
  if (tabulo::wildcardMatch(bytes.data(), bytes.size(), pattern.data(), pattern.size()) != fast) {
    std::abort();
  }
  return 0;
}
