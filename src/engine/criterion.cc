/*
 * Turns the texts of the add commands into match types and criteria, and decides whether a cell
 * satisfies one. The make functions fold the texts and read number bounds once, so
 * criterionMatches parses nothing but the cell. The match type stored in the criterion selects
 * whether the pattern, the text bounds or the numbers are compared.
 */
#include "engine/criterion.h"

#include "foundation/text_rules.h"

namespace tabulo {
namespace {

WideString trimmedUpper(const WideString& text) {
  WideString result(text);
  result.trim();
  result.toUpper();
  return result;
}

double readNumberText(const WideString& text) {
  return readNumber(text.buffer(), static_cast<size_t>(text.length()));
}

}  // namespace

std::optional<MatchType> patternMatchType(const WideString& text) {
  const WideString name = trimmedUpper(text);
  // The names compared here must be upper case, because the text is already folded: " partial\t"
  // arrives as "PARTIAL".
  if (name.compare(u"EXACT") == 0) return MatchType::kExact;
  if (name.compare(u"PARTIAL") == 0) return MatchType::kPartial;
  return std::nullopt;
}

std::optional<MatchType> rangeMatchType(const WideString& text) {
  const WideString name = trimmedUpper(text);
  if (name.compare(u"TXTRANGE") == 0) return MatchType::kTextRange;
  if (name.compare(u"NUMRANGE") == 0) return MatchType::kNumberRange;
  return std::nullopt;
}

bool isExclusiveText(const WideString& text) {
  WideString trimmed(text);
  trimmed.trim();
  return trimmed.compareNoCase(u"TRUE") == 0;
}

Criterion makePatternCriterion(int32_t fieldIndex, const WideString& pattern,
                               MatchType matchType) {
  Criterion criterion;
  criterion.fieldIndex = fieldIndex;
  criterion.pattern = pattern;
  // Folded but not trimmed: " a*" becomes " A*", and its blank must match too.
  criterion.pattern.toUpper();
  criterion.matchType = matchType;
  return criterion;
}

Criterion makeRangeCriterion(int32_t fieldIndex, const WideString& lowValue,
                             const WideString& highValue, MatchType matchType) {
  Criterion criterion;
  criterion.fieldIndex = fieldIndex;
  criterion.lowValue = lowValue;
  criterion.highValue = highValue;
  if (matchType == MatchType::kNumberRange) {
    // Read before upper-casing; 'e' and 'E' both mark an exponent anyway.
    criterion.lowNumber = readNumberText(lowValue);
    criterion.highNumber = readNumberText(highValue);
  }
  criterion.lowValue.toUpper();
  criterion.highValue.toUpper();
  criterion.matchType = matchType;
  return criterion;
}

bool acceptsEveryCell(const Criterion& criterion) {
  return criterion.pattern.isEmpty() || criterion.pattern.compare(u"*") == 0;
}

bool criterionMatches(const Criterion& criterion, const WideString& cell) {
  switch (criterion.matchType) {
    case MatchType::kTextRange:
      // Bounds "a" to "c" accept "bzz" but not "ca", which sorts after "C"; a low bound above the
      // high one accepts nothing.
      return cell.compareNoCase(criterion.lowValue) >= 0 &&
             cell.compareNoCase(criterion.highValue) <= 0;
    case MatchType::kNumberRange: {
      // A cell without a leading number reads as 0, so an empty cell lies in 0 to 5 but not in 1
      // to 5.
      const double x = readNumberText(cell);
      return x >= criterion.lowNumber && x <= criterion.highNumber;
    }
    case MatchType::kExact:
      // The "*" test must come first, since the comparison takes '*' literally: "a*" accepts "A*",
      // not "ab".
      return acceptsEveryCell(criterion) || cell.compareNoCase(criterion.pattern) == 0;
    case MatchType::kPartial:
      return acceptsEveryCell(criterion) || cell.matchesWildcard(criterion.pattern);
  }
  return false;
}

}  // namespace tabulo
