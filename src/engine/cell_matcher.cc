/*
 * Compiles a search criterion once and then tests many cells against it. The constructor reduces
 * the criterion to a kind and the data that kind needs: a literal, two folded bounds, or two
 * numbers with tables of integer limits. matches() switches on the kind and only reads these
 * members, so a matcher does not change after construction. Literals are folded to upper case and
 * range bounds to lower case; each comparison helper folds the cell in its own direction, so the
 * two must not be mixed.
 */
#include "engine/cell_matcher.h"

#include "foundation/text_rules.h"

namespace tabulo {
namespace {

// The text up to its first zero unit, as the string type compares it.
std::u16string_view terminatedView(const WideString& text) {
  const std::u16string_view whole(text.buffer(), text.length());
  // Without a zero unit find gives npos, and substr then keeps the whole text. The result points
  // into the argument's buffer, so the constructor copies what it keeps.
  return whole.substr(0, whole.find(u'\0'));
}

std::u16string foldedLower(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& unit : result) unit = foldLower(unit);
  return result;
}

std::u16string foldedUpper(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& unit : result) unit = foldUpper(unit);
  return result;
}

// True when text[0, upper.size()) equals `upper` once a-z is folded up.
template <typename Unit>
bool equalsFolded(const Unit* text, std::u16string_view upper) {
  // Does not check lengths: the caller must make sure that text has at least upper.size() units.
  // An empty literal gives true.
  for (size_t i = 0; i < upper.size(); ++i) {
    if (foldUpper(text[i]) != upper[i]) return false;
  }
  return true;
}

// compareNoCase's order between `cell` and a bound already folded to lower
// case: negative, zero or positive.
template <typename Unit>
int compareFolded(CellText<Unit> cell, std::u16string_view lowerBound) {
  const size_t common = cell.size < lowerBound.size() ? cell.size : lowerBound.size();
  for (size_t i = 0; i < common; ++i) {
    // The direction of folding affects the order: '_' (0x5F) comes before 'a' (0x61) but after 'A'
    // (0x41), so folding up would move cells across a bound.
    const char16_t unit = foldLower(cell.units[i]);
    if (unit != lowerBound[i]) return unit < lowerBound[i] ? -1 : 1;
  }
  // With an equal common part the shorter text comes first: "ab" against the bound "abc" gives -1.
  if (cell.size == lowerBound.size()) return 0;
  return cell.size < lowerBound.size() ? -1 : 1;
}

}  // namespace

CellMatcher::CellMatcher(const Criterion& criterion) : fieldIndex_(criterion.fieldIndex) {
  switch (criterion.matchType) {
    case MatchType::kTextRange:
      low_ = foldedLower(terminatedView(criterion.lowValue));
      high_ = foldedLower(terminatedView(criterion.highValue));
      kind_ = compareFolded(UnitCell{low_.data(), low_.size()}, high_) > 0 ? Kind::kNone
                                                                         : Kind::kTextRange;
      return;
    case MatchType::kNumberRange:
      lowNumber_ = criterion.lowNumber;
      highNumber_ = criterion.highNumber;
      // Also false when a bound is not a number, so such a range accepts nothing. The limits are
      // computed only for a proper range, and only after both numbers are set, since the search
      // reads them.
      kind_ = lowNumber_ <= highNumber_ ? Kind::kNumberRange : Kind::kNone;
      if (kind_ == Kind::kNumberRange) findMantissaBounds();
      return;
    case MatchType::kExact:
      if (acceptsEveryCell(criterion)) {
        kind_ = Kind::kAll;
      } else {
        kind_ = Kind::kEquals;
        literal_ = foldedUpper(terminatedView(criterion.pattern));
      }
      return;
    case MatchType::kPartial:
      break;
  }
  if (acceptsEveryCell(criterion)) {
    kind_ = Kind::kAll;
    return;
  }
  const std::u16string_view pattern = terminatedView(criterion.pattern);
  const size_t leading = pattern.find_first_not_of(u'*');
  // Must come before the npos test below: an empty text has no unit other than a star either, and
  // would be taken for a pattern of only stars, which accepts every cell.
  if (pattern.empty()) {
    // Only an empty cell matches an empty pattern.
    kind_ = Kind::kEquals;
    return;
  }
  if (leading == std::u16string_view::npos) {
    kind_ = Kind::kAll;  // only stars
    return;
  }
  // For "*ab**" leading is 1, the last unit that is no star is at 2, trailing is 5 - 1 - 2 = 2,
  // and inner is the 2 units "ab".
  const size_t trailing = pattern.size() - 1 - pattern.find_last_not_of(u'*');
  const std::u16string_view inner = pattern.substr(leading, pattern.size() - leading - trailing);
  if (inner.find_first_of(u"*?") != std::u16string_view::npos) {
    kind_ = Kind::kWildcard;
    // Kept whole and unfolded, outer stars included, because wildcardMatch interprets the pattern
    // itself.
    literal_ = pattern;
    return;
  }
  literal_ = foldedUpper(inner);
  // A star at an end frees that end: "ab*" is a prefix test, "*ab" a suffix test, "*ab*" a
  // substring test, and "ab" plain equality.
  if (leading == 0) {
    kind_ = trailing == 0 ? Kind::kEquals : Kind::kPrefix;
  } else {
    kind_ = trailing == 0 ? Kind::kSuffix : Kind::kContains;
  }
}

void CellMatcher::findMantissaBounds() {
  // Every plain cell has fewer than 10^15 as its mantissa.
  constexpr int64_t kMantissaLimit = 1000000000000000;
  static_assert(kPlainNumberUnits <= static_cast<size_t>(kExactDecimalDigits));
  // One pair of limits for each number of fraction digits. For the range 9.5 to 20, whole numbers
  // get 10 and 20, and one fraction digit gets 95 and 200, so "10.5" passes as 105.
  for (size_t fraction = 0; fraction <= kPlainNumberUnits; ++fraction) {
    auto value = [fraction](int64_t mantissa) {
      return exactDecimal(static_cast<uint64_t>(mantissa), fraction);
    };
    // The smallest mantissa whose value reaches the low bound, or the limit
    // when none does.
    int64_t below = -1;
    int64_t reaching = kMantissaLimit;
    // Binary search that relies on the value growing with the mantissa. middle lies strictly
    // between the two ends, so neither -1 nor the limit is ever evaluated; each remains only as
    // the answer when no mantissa qualifies.
    while (reaching - below > 1) {
      const int64_t middle = below + (reaching - below) / 2;
      (value(middle) >= lowNumber_ ? reaching : below) = middle;
    }
    lowMantissa_[fraction] = reaching;
    // The largest mantissa whose value stays within the high bound, or -1.
    int64_t within = -1;
    int64_t above = kMantissaLimit;
    while (above - within > 1) {
      const int64_t middle = within + (above - within) / 2;
      (value(middle) <= highNumber_ ? within : above) = middle;
    }
    highMantissa_[fraction] = within;
  }
}

template <typename Unit>
bool CellMatcher::numberInRange(CellText<Unit> cell) const {
  // For an empty cell the unsigned subtraction wraps to a huge value, so the cell skips this path
  // and goes to readNumber.
  if (cell.size - 1 < kPlainNumberUnits) {  // 1 to 15 units
    uint64_t mantissa = 0;
    size_t point = cell.size;
    size_t i = 0;
    for (; i < cell.size; ++i) {
      // Units below '0' wrap to large values, so the single comparison with 10 rejects units on
      // both sides of the digits.
      const uint32_t digit = static_cast<uint32_t>(cell.units[i]) - u'0';
      if (digit < 10) {
        mantissa = mantissa * 10 + digit;
      } else if (cell.units[i] == u'.' && point == cell.size) {
        point = i;
      } else {
        break;
      }
    }
    // A lone point has no digits: readNumber's 0 below.
    if (i == cell.size && !(cell.size == 1 && point == 0)) {
      // "12.34" has 5 units with the point at 2, which gives 5 - 1 - 2 = 2 fraction digits and
      // mantissa 1234. A trailing point, as in "10.", gives 0.
      const size_t fraction = point == cell.size ? 0 : cell.size - 1 - point;
      const auto m = static_cast<int64_t>(mantissa);
      return m >= lowMantissa_[fraction] && m <= highMantissa_[fraction];
    }
  }
  // Reached by empty cells, signs, exponents, other text and cells of more than 15 units.
  const double x = readNumber(cell.units, cell.size);
  return x >= lowNumber_ && x <= highNumber_;
}

int CellMatcher::cost() const {
  switch (kind_) {
    case Kind::kAll:
    case Kind::kNone:
      return 0;
    case Kind::kEquals:
      return 1;
    case Kind::kPrefix:
    case Kind::kSuffix:
    case Kind::kTextRange:
      return 2;
    case Kind::kNumberRange:
      return 3;
    case Kind::kContains:
      return 4;
    case Kind::kWildcard:
      return 8;
  }
  return 8;
}

template <typename Unit>
bool CellMatcher::containsLiteral(CellText<Unit> cell) const {
  const size_t length = literal_.size();
  if (cell.size < length) return false;
  // Indexing is valid because kContains is chosen only when the text between the stars is not
  // empty.
  const char16_t first = literal_[0];
  const char16_t firstLower = foldLower(first);
  const std::u16string_view rest = std::u16string_view(literal_).substr(1);
  // Cannot wrap after the size check above, and it keeps equalsFolded inside the cell for each
  // start tried.
  const size_t lastStart = cell.size - length;
  for (size_t i = 0; i <= lastStart; ++i) {
    const char16_t unit = cell.units[i];
    // The literal is upper case, so its first unit is compared in both cases before the costlier
    // test of the rest.
    if ((unit == first || unit == firstLower) && equalsFolded(cell.units + i + 1, rest)) {
      return true;
    }
  }
  return false;
}

template <typename Unit>
bool CellMatcher::matches(CellText<Unit> cell) const {
  switch (kind_) {
    case Kind::kAll:
      return true;
    case Kind::kNone:
      return false;
    case Kind::kEquals:
      // The size test has to come first, here and in the next two cases, because equalsFolded
      // reads as many units as the literal has.
      return cell.size == literal_.size() && equalsFolded(cell.units, literal_);
    case Kind::kPrefix:
      return cell.size >= literal_.size() && equalsFolded(cell.units, literal_);
    case Kind::kSuffix:
      return cell.size >= literal_.size() &&
             equalsFolded(cell.units + cell.size - literal_.size(), literal_);
    case Kind::kContains:
      return containsLiteral(cell);
    case Kind::kWildcard:
      return wildcardMatch(cell.units, cell.size, literal_.data(), literal_.size());
    case Kind::kTextRange:
      // Both bounds are inclusive: a cell equal to either one after folding matches.
      return compareFolded(cell, low_) >= 0 && compareFolded(cell, high_) <= 0;
    case Kind::kNumberRange:
      return numberInRange(cell);
  }
  return false;
}

// The template's body is visible only here, so other files can link only to the cell forms
// instantiated below. A new form needs its own line.
template bool CellMatcher::matches(ByteCell cell) const;
template bool CellMatcher::matches(UnitCell cell) const;

}  // namespace tabulo
