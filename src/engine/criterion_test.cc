#include "engine/criterion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace tabulo {
namespace {

TEST(CriterionTexts, MatchTypeNamesAndExclusiveText) {
  EXPECT_EQ(patternMatchType(WideString(u"Exact")), MatchType::kExact);
  EXPECT_EQ(patternMatchType(WideString(u" partial\t")), MatchType::kPartial);
  EXPECT_EQ(rangeMatchType(WideString(u"txtrange")), MatchType::kTextRange);
  EXPECT_EQ(rangeMatchType(WideString(u" NUMRange ")), MatchType::kNumberRange);
  for (const char16_t* bad : {u"", u"Exac", u"Exactly", u"E X A C T", u"\u00A0Exact"}) {
    EXPECT_FALSE(patternMatchType(WideString(bad)).has_value()) << testing::utf8(bad);
  }
  // Each command knows only its own two names.
  EXPECT_FALSE(patternMatchType(WideString(u"TXTRange")).has_value());
  EXPECT_FALSE(rangeMatchType(WideString(u"Partial")).has_value());

  for (const char16_t* yes : {u"true", u"TRUE", u"  True\r\n"}) {
    EXPECT_TRUE(isExclusiveText(WideString(yes))) << testing::utf8(yes);
  }
  for (const char16_t* no : {u"", u"false", u"1", u"yes", u"truer", u"t rue"}) {
    EXPECT_FALSE(isExclusiveText(WideString(no))) << testing::utf8(no);
  }
}

TEST(CriterionTexts, StoresUpperCaseTextsAndReadsBoundsOnce) {
  const Criterion pattern =
      makePatternCriterion(3, WideString(u" a*b?\u00E9 "), MatchType::kPartial);
  EXPECT_EQ(pattern.fieldIndex, 3);
  EXPECT_EQ(pattern.pattern, WideString(u" A*B?\u00E9 "));  // not trimmed; only a-z change
  EXPECT_TRUE(pattern.lowValue.isEmpty());

  const Criterion range =
      makeRangeCriterion(1, WideString(u"1e1x"), WideString(u" 2.5E1 "), MatchType::kNumberRange);
  EXPECT_EQ(range.lowValue, WideString(u"1E1X"));
  EXPECT_DOUBLE_EQ(range.lowNumber, 10.0);
  EXPECT_DOUBLE_EQ(range.highNumber, 25.0);

  const Criterion text =
      makeRangeCriterion(1, WideString(u"10"), WideString(u"20"), MatchType::kTextRange);
  EXPECT_EQ(text.lowNumber, 0.0);  // only NUMRange reads numbers
  EXPECT_EQ(text.highNumber, 0.0);
}

struct MatchCase {
  MatchType type;
  std::u16string first;   // pattern, or low value
  std::u16string second;  // high value for ranges
  std::u16string cell;
  bool matches;
};

Criterion criterionFor(const MatchCase& c) {
  const WideString first(c.first.data(), static_cast<int32_t>(c.first.size()));
  const WideString second(c.second.data(), static_cast<int32_t>(c.second.size()));
  if (c.type == MatchType::kExact || c.type == MatchType::kPartial) {
    return makePatternCriterion(0, first, c.type);
  }
  return makeRangeCriterion(0, first, second, c.type);
}

// Cells here are as stored: already trimmed.
const std::vector<MatchCase>& matchCases() {
  using enum MatchType;
  static const std::vector<MatchCase> cases = {
      // An empty pattern and "*" accept everything under both types.
      {kExact, u"", u"", u"anything", true},
      {kExact, u"*", u"", u"", true},
      {kPartial, u"", u"", u"x", true},
      {kPartial, u"*", u"", u"", true},
      // Exact: '*' and '?' are ordinary; equality ignores the case of a-z only.
      {kExact, u"a*", u"", u"a*", true},
      {kExact, u"a*", u"", u"A*", true},
      {kExact, u"a*", u"", u"ab", false},
      {kExact, u"fantasy", u"", u"FANTASY", true},
      {kExact, u"fantasy", u"", u"fantasy ", false},
      {kExact, u"?", u"", u"x", false},
      {kExact, u"\u00E9", u"", u"\u00C9", false},  // only ASCII letters fold
      {kExact, u"_", u"", u"_", true},
      // Partial: a whole-cell wildcard match.
      {kPartial, u"a*", u"", u"Abc", true},
      {kPartial, u"a*", u"", u"ba", false},
      {kPartial, u"?b", u"", u"ab", true},
      {kPartial, u"?b", u"", u"b", false},
      {kPartial, u"*c*", u"", u"abCd", true},
      {kPartial, u"*c*", u"", u"c", true},
      {kPartial, u"*c*", u"", u"abd", false},
      {kPartial, u"war", u"", u"War", true},
      {kPartial, u"war", u"", u"wars", false},  // no wildcard: like Exact
      {kPartial, u"*war", u"", u"Star War", true},
      {kPartial, u"*war", u"", u"Star Wars", false},
      {kPartial, u"h*l*o", u"", u"Hello", true},
      {kPartial, u"*x*", u"", u"Hello", false},
      {kPartial, u"a*c", u"", u"aXbXc", true},
      {kPartial, u"**", u"", u"", true},
      {kPartial, u"?", u"", u"", false},
      {kPartial, u" a", u"", u"a", false},  // patterns are not trimmed
      {kExact, u" a", u"", u"a", false},
      // NUMRange: both ends included; text reads as its leading number.
      {kNumberRange, u"10", u"20", u"10", true},
      {kNumberRange, u"10", u"20", u"15.5", true},
      {kNumberRange, u"10", u"20", u"20", true},
      {kNumberRange, u"10", u"20", u"12abc", true},
      {kNumberRange, u"10", u"20", u"9.99", false},
      {kNumberRange, u"10", u"20", u"20.01", false},
      {kNumberRange, u"10", u"20", u"1.5e1", true},
      {kNumberRange, u"10", u"20", u"$15", false},
      {kNumberRange, u"0", u"5", u"", true},
      {kNumberRange, u"0", u"5", u"n/a", true},
      {kNumberRange, u"0", u"5", u"inf", true},  // no words, only digits
      {kNumberRange, u"1", u"5", u"", false},
      {kNumberRange, u"20", u"10", u"15", false},  // low above high: nothing
      {kNumberRange, u"-5", u"-1", u"-3", true},
      {kNumberRange, u"abc", u"1", u"0", true},  // a bound without digits is 0
      // TXTRange: ordered by folded code unit, both ends included.
      {kTextRange, u"a", u"c", u"a", true},
      {kTextRange, u"a", u"c", u"B", true},
      {kTextRange, u"a", u"c", u"bzz", true},
      {kTextRange, u"a", u"c", u"c", true},
      {kTextRange, u"a", u"c", u"ca", false},
      {kTextRange, u"a", u"c", u"", false},
      {kTextRange, u"", u"", u"", true},  // an empty high accepts only empty cells
      {kTextRange, u"", u"", u"a", false},
      {kTextRange, u"", u"b", u"_", true},  // '_' sorts before every letter
      {kTextRange, u"a", u"z", u"_", false},
      {kTextRange, u"c", u"a", u"b", false},
      {kTextRange, u"10", u"20", u"9", false},  // text, not numbers
      // Zero units: the texts count up to the first one.
      {kExact, u"ab", u"", std::u16string(u"AB\0cd", 5), true},
      {kPartial, u"*d", u"", std::u16string(u"ab\0cd", 5), false},
      {kTextRange, u"a", u"ab", std::u16string(u"ab\0zz", 5), true},
      {kNumberRange, u"12", u"12", std::u16string(u"12\0" u"5", 4), true},
      {kExact, std::u16string(u"x\0y", 3), u"", u"X", true},
      {kPartial, std::u16string(u"*\0y", 3), u"", u"anything", true},
  };
  return cases;
}

TEST(CriterionMatches, FollowsTheMatchRules) {
  for (const MatchCase& c : matchCases()) {
    const Criterion criterion = criterionFor(c);
    EXPECT_EQ(criterionMatches(criterion, WideString(c.cell.data(),
                                                     static_cast<int32_t>(c.cell.size()))),
              c.matches)
        << "type " << static_cast<int>(c.type) << " '" << testing::utf8(c.first) << "' '"
        << testing::utf8(c.second) << "' cell '" << testing::utf8(c.cell) << "'";
  }
}

}  // namespace
}  // namespace tabulo
