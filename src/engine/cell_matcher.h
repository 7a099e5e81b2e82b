// CellMatcher: a criterion compiled for testing millions of cells.
//
// It gives exactly the answers of criterionMatches (criterion.h) but picks
// the cheapest test that is equivalent for the criterion at hand:
//  - a pattern that accepts everything (empty, "*", only stars) or a range
//    that accepts nothing (low above high) is decided once, not per cell;
//  - Exact, and Partial without wildcards, compare for equality after
//    folding a-z, which needs equal lengths first;
//  - Partial "lit*", "*lit" and "*lit*" with a literal free of '*' and '?'
//    are prefix, suffix and substring tests: the single-backtrack wildcard
//    walk accepts exactly those cells for such patterns;
//  - other patterns run the wildcard walk itself (wildcardMatch);
//  - TXTRange compares against bounds folded once; NUMRange reads a plain
//    decimal cell (digits with at most one point, nothing else, at most 15
//    digits) as an integer and compares it with the smallest and largest
//    integers whose value with that many fraction digits lies in the range,
//    found once per criterion; that is the same as dividing and comparing,
//    since the division is monotone. Other cells are read with readNumber
//    and compared with the bounds read when the criterion was made.
//
// Cells come in either stored form (row_block.h): byte text or units.
// Cells given to matches() must already be cut at their first zero unit
// when the table holds zero units, since the reference compares only up to
// there. The criterion's texts are cut here in the same way.
#ifndef TABULO_ENGINE_CELL_MATCHER_H_
#define TABULO_ENGINE_CELL_MATCHER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/criterion.h"
#include "engine/row_block.h"

namespace tabulo {

class CellMatcher {
 public:
  explicit CellMatcher(const Criterion& criterion);

  int32_t fieldIndex() const { return fieldIndex_; }
  bool acceptsAll() const { return kind_ == Kind::kAll; }
  bool acceptsNone() const { return kind_ == Kind::kNone; }
  // A rough relative price of one test, for trying cheap tests first.
  int cost() const;

  // Unit is unsigned char (byte text) or char16_t; both forms of the same
  // units give the same answer.
  template <typename Unit>
  bool matches(CellText<Unit> cell) const;
  bool matches(std::u16string_view cell) const { return matches(UnitCell{cell.data(), cell.size()}); }

 private:
  enum class Kind {
    kAll,
    kNone,
    kEquals,
    kPrefix,
    kSuffix,
    kContains,
    kWildcard,
    kTextRange,
    kNumberRange,
  };

  template <typename Unit>
  bool containsLiteral(CellText<Unit> cell) const;
  template <typename Unit>
  bool numberInRange(CellText<Unit> cell) const;
  // Sets the integer bounds of plain decimal cells (numberInRange).
  void findMantissaBounds();

  // The longest plain decimal cell that numberInRange reads itself.
  static constexpr size_t kPlainNumberUnits = 15;

  Kind kind_ = Kind::kAll;
  int32_t fieldIndex_ = 0;
  // kEquals, kPrefix, kSuffix, kContains: the literal with a-z made upper
  // case. kWildcard: the whole pattern.
  std::u16string literal_;
  // kTextRange: the bounds with A-Z made lower case, as compareNoCase folds.
  std::u16string low_;
  std::u16string high_;
  double lowNumber_ = 0.0;
  double highNumber_ = 0.0;
  // kNumberRange: a plain decimal cell of mantissa m with d fraction digits
  // is in the range exactly when lowMantissa_[d] <= m <= highMantissa_[d].
  int64_t lowMantissa_[kPlainNumberUnits + 1] = {};
  int64_t highMantissa_[kPlainNumberUnits + 1] = {};
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_CELL_MATCHER_H_
