// Character and text rules shared by the whole module: whitespace, ASCII case
// folding, wildcard matching on raw unit ranges, and the number readers.
//
// Everything here is independent of the process's locale.
#ifndef TABULO_FOUNDATION_TEXT_RULES_H_
#define TABULO_FOUNDATION_TEXT_RULES_H_

#include <cstddef>
#include <cstdint>

namespace tabulo {

// TAB, LF, VT, FF, CR and space; U+0080..U+00FF (U+00A0 included) never;
// from U+0100 up the Unicode space separators and U+2028/U+2029.
bool isTrimSpace(char16_t unit);

inline char16_t foldUpper(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
}
inline char16_t foldLower(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
}

// Whole-text wildcard match: '*' any run, '?' one unit, A-Z/a-z folded.
// One pass with a single backtracking point (the most recent '*'). The
// subject and pattern are the given ranges; neither needs a terminator.
bool wildcardMatch(const char16_t* subject, size_t subjectLength,
                   const char16_t* pattern, size_t patternLength);
// The same for a subject of bytes, each byte the unit of its value (U+0000
// to U+00FF).
bool wildcardMatch(const unsigned char* subject, size_t subjectLength,
                   const char16_t* pattern, size_t patternLength);

// Reads an integer as atol does: leading whitespace (TAB, LF, VT, FF, CR,
// space) skipped, an optional sign, decimal digits up to the first other
// unit; no digits give 0. Values beyond 32 bits clamp to the limits. Reads at
// most `length` units and stops at a zero unit.
int32_t readInteger(const char16_t* text, size_t length);
// The same for 64 bits (window handles).
int64_t readInteger64(const char16_t* text, size_t length);

// Reads a number as atof does with the grammar: whitespace, sign, digits with
// an optional '.' and fraction, an optional exponent (e/E, sign, digits).
// "inf", "nan" and hexadecimal forms read as 0. Correctly rounded.
double readNumber(const char16_t* text, size_t length);
// The same for text of bytes, each byte the unit of its value.
double readNumber(const unsigned char* text, size_t length);

// The longest run of digits (fraction included) that readNumber reads by
// one division, and that division: the value of `mantissa` with its last
// `fractionDigits` digits behind the point, correctly rounded.
// REQUIRES: mantissa < 10^kExactDecimalDigits, fractionDigits <= 22.
inline constexpr int kExactDecimalDigits = 15;
double exactDecimal(uint64_t mantissa, size_t fractionDigits);

}  // namespace tabulo

#endif  // TABULO_FOUNDATION_TEXT_RULES_H_
