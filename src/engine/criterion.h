// Criterion: one search condition on one field of the loaded table, and the
// rules that read the texts of the add commands.
//
// criterionMatches is the reference definition of a match. It works on
// WideStrings with the string type's own operations; find() uses the faster
// CellMatcher (cell_matcher.h), which must agree with it on every input.
#ifndef TABULO_ENGINE_CRITERION_H_
#define TABULO_ENGINE_CRITERION_H_

#include <cstdint>
#include <optional>

#include "foundation/wide_string.h"

namespace tabulo {

enum class MatchType { kTextRange, kNumberRange, kExact, kPartial };

struct Criterion {
  int32_t fieldIndex = 0;
  // Pattern criteria: the pattern as received, letters a-z made upper case.
  WideString pattern;
  // Range criteria: the bounds as received, letters a-z made upper case.
  WideString lowValue;
  WideString highValue;
  // NUMRange: the bounds read as numbers when the criterion was made.
  double lowNumber = 0.0;
  double highNumber = 0.0;
  MatchType matchType = MatchType::kExact;
};

// The match type named by the text of addPattern (Exact or Partial) or of
// addRange (TXTRange or NUMRange), after trimming and regardless of the case
// of a-z; nothing when the text names neither of the two.
std::optional<MatchType> patternMatchType(const WideString& text);
std::optional<MatchType> rangeMatchType(const WideString& text);

// True when the exclusive text is "true" after trimming, regardless of case.
bool isExclusiveText(const WideString& text);

// Makes the criteria of the two add commands (the field is already found).
Criterion makePatternCriterion(int32_t fieldIndex, const WideString& pattern,
                               MatchType matchType);
Criterion makeRangeCriterion(int32_t fieldIndex, const WideString& lowValue,
                             const WideString& highValue, MatchType matchType);

// True when a pattern criterion accepts every cell: an empty pattern or a
// pattern that is just "*".
bool acceptsEveryCell(const Criterion& criterion);

// Whether `cell` (the row's text in the criterion's field) satisfies the
// criterion. Like every comparison of the string type, it sees the cell and
// the criterion's texts up to their first zero unit.
bool criterionMatches(const Criterion& criterion, const WideString& cell);

}  // namespace tabulo

#endif  // TABULO_ENGINE_CRITERION_H_
