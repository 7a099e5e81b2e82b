#include "engine/cell_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace tabulo {
namespace {

WideString wide(const std::u16string& text) {
  return WideString(text.data(), static_cast<int32_t>(text.size()));
}

// What find() hands a matcher: the cell cut at its first zero unit.
bool fastMatches(const Criterion& criterion, const std::u16string& cell) {
  const std::u16string_view view(cell);
  return CellMatcher(criterion).matches(view.substr(0, view.find(u'\0')));
}

// The same cell stored as bytes, when every unit fits in one (row_block.h).
bool fastMatchesBytes(const Criterion& criterion, const std::u16string& cell) {
  std::basic_string<unsigned char> bytes(cell.begin(), cell.end());
  const ByteCell stored{bytes.data(), bytes.size()};
  return CellMatcher(criterion).matches(stored.cutAtZero());
}

void expectAgreement(const Criterion& criterion, const std::u16string& cell) {
  const bool expected = criterionMatches(criterion, wide(cell));
  if (cell.find_first_not_of(u'\0') == std::u16string::npos ||
      *std::max_element(cell.begin(), cell.end()) <= 0xFF) {
    EXPECT_EQ(fastMatchesBytes(criterion, cell), expected) << "bytes: '" << testing::utf8(cell) << "'";
  }
  EXPECT_EQ(fastMatches(criterion, cell), expected)
      << "type " << static_cast<int>(criterion.matchType) << " pattern '"
      << testing::utf8(criterion.pattern) << "' low '" << testing::utf8(criterion.lowValue)
      << "' high '" << testing::utf8(criterion.highValue) << "' cell '" << testing::utf8(cell)
      << "'";
}

// Patterns and cells over a small alphabet, so that shapes the fast paths
// special-case (prefix, suffix, substring, equality) and the general walk
// all meet cells that nearly match. Every pairing must agree with the
// reference rules.
TEST(CriterionCellMatcher, PatternsAgreeWithTheReference) {
  std::mt19937 random(20240611);
  // A zero unit ends what the reference compares, in patterns and cells.
  const std::u16string patternUnits = std::u16string(u"aAb*?*_") + u'\0';
  const std::u16string cellUnits = std::u16string(u"aAbB*?_") + u'\0';
  auto randomText = [&](const std::u16string& units, int maxLength) {
    std::u16string text;
    const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
    for (int i = 0; i < length; ++i) {
      text.push_back(units[std::uniform_int_distribution<size_t>(0, units.size() - 1)(random)]);
    }
    return text;
  };
  std::vector<std::u16string> patterns = {u"*ab*", u"ab*", u"*ab", u"ab", u"**a**", u"*",
                                          u"***", u"", u"?", u"*?*", u"a?b", u"*a*b*",
                                          u"*\u00e9*", u"\u00c9*", u"*\u0178", u"x", u"a?"};
  std::vector<std::u16string> cells = {u"", u"a", u"ab", u"AB", u"bab", u"aab", u"abab",
                                       u"a\u00e9b", u"\u00c9ab", u"x", u"ax", u"\u0178"};
  for (int i = 0; i < 300; ++i) patterns.push_back(randomText(patternUnits, 6));
  for (int i = 0; i < 300; ++i) cells.push_back(randomText(cellUnits, 7));
  for (const MatchType type : {MatchType::kExact, MatchType::kPartial}) {
    for (const std::u16string& pattern : patterns) {
      const Criterion criterion = makePatternCriterion(0, wide(pattern), type);
      for (const std::u16string& cell : cells) expectAgreement(criterion, cell);
    }
  }
}

TEST(CriterionCellMatcher, RangesAgreeWithTheReference) {
  const std::vector<std::u16string> texts = {
      u"",    u"a",     u"A",    u"ab",   u"b",   u"_",    u"[",   u"z",   u"{",
      u"10",  u"9",     u"9.5",  u"1e1",  u"-3",  u"20.01", u"12abc", u"abc", u" 5",
      u"0",   u"1e400", u"-1e400", std::u16string(u"a\0b", 3), std::u16string(u"1\0" u"9", 3),
      u"\u00e9", u"\u00c9", u"\u00ff", u"\u0178", u"x", u"5\u00a0",
      // Plain decimals, read as integers against bounds found per fraction
      // length, at the edges of that reading: rounding, 15 digits, a lone
      // or trailing point, a second point.
      u"20", u"19.99", u"20.0", u"10.", u".5", u".", u"1.2.3", u"0.1", u"0.30000000000000004",
      u"9.99999999999999999", u"999999999999999", u"9999999999999999", u"123456789.012345",
      u"-0.5", u"+7", u"7e0", u"1e",
  };
  for (const MatchType type : {MatchType::kTextRange, MatchType::kNumberRange}) {
    for (const std::u16string& low : texts) {
      for (const std::u16string& high : texts) {
        const Criterion criterion = makeRangeCriterion(0, wide(low), wide(high), type);
        for (const std::u16string& cell : texts) expectAgreement(criterion, cell);
      }
    }
  }
}

}  // namespace
}  // namespace tabulo
