/*
 * Classifies white space, matches wildcards and reads numbers from unit ranges that need no
 * terminator. Templates hold the shared work, so 16-bit and byte texts follow the same rules, and
 * the public overloads only pick the unit type. Integers and decimals start with the same skipping
 * of space and sign; decimals then go through one exact division or through std::from_chars.
 */
#include "foundation/text_rules.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace tabulo {
namespace {

bool isAsciiSpace(char16_t unit) {
  return unit == u' ' || (unit >= 0x09 && unit <= 0x0D);
}

template <typename Unit>
bool unitsMatch(char16_t patternUnit, Unit subjectUnit) {
  return patternUnit == u'?' || foldUpper(patternUnit) == foldUpper(subjectUnit);
}

// Exact powers of ten that a double holds without rounding.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                                        1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17,
                                        1e18, 1e19, 1e20, 1e21, 1e22};

// The common start of atol and atof: leading white space, then an optional
// sign. Returns the position after them.
template <typename Unit>
size_t skipSpaceAndSign(const Unit* text, size_t length, bool* negative) {
  size_t i = 0;
  while (i < length && text[i] != 0 && isAsciiSpace(text[i])) ++i;
  *negative = false;
  if (i < length && (text[i] == u'+' || text[i] == u'-')) {
    *negative = text[i] == u'-';
    ++i;
  }
  return i;
}

// A mismatch after a '*' goes back to just behind that star and lets it take one more unit. With
// a*bd against abcbd, bd first fails at c, is tried again from c and then from the second b, where
// it matches. Earlier stars need no retry, since the latest star can absorb whatever they would.
template <typename Unit>
bool wildcardWalk(const Unit* subject, size_t subjectLength,
                  const char16_t* pattern, size_t patternLength) {
  size_t s = 0;
  size_t p = 0;
  if (subjectLength > 0) {
    // Up to the first '*' the pattern must match unit by unit.
    while (p >= patternLength || pattern[p] != u'*') {
      if (p >= patternLength || !unitsMatch(pattern[p], subject[s])) return false;
      ++s;
      ++p;
      // The subject is used up; what is left of the pattern may only be stars.
      if (s == subjectLength) break;
    }
    size_t resume = 0;  // pattern position after the most recent '*'
    size_t retry = 0;   // subject position to try that '*' against next
    while (s < subjectLength) {
      if (p < patternLength && pattern[p] == u'*') {
        ++p;
        if (p == patternLength) return true;
        resume = p;
        retry = s + 1;
      } else if (p < patternLength && unitsMatch(pattern[p], subject[s])) {
        ++s;
        ++p;
      } else {
        p = resume;
        s = retry++;
      }
    }
  }
  while (p < patternLength && pattern[p] == u'*') ++p;
  return p == patternLength;
}

// For example, 12.50 gathers mantissa 1250 with 2 fraction digits, and 1250 / 100 gives 12.5.
// Leading zeros count as digits too, which only sends long inputs to the slower path.
template <typename Unit>
double readNumberOf(const Unit* text, size_t length) {
  bool negative = false;
  size_t i = skipSpaceAndSign(text, length, &negative);
  const size_t start = i;
  size_t digits = 0;
  uint64_t mantissa = 0;  // exact while digits <= 19
  size_t fractionDigits = 0;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
    // Past 19 digits this may wrap, which does no harm, as such a mantissa is not used.
    mantissa = mantissa * 10 + (text[i] - u'0');
  }
  if (i < length && text[i] == u'.') {
    ++i;
    for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
      mantissa = mantissa * 10 + (text[i] - u'0');
      ++fractionDigits;
    }
  }
  if (digits == 0) return 0.0;
  size_t end = i;
  bool hasExponent = false;
  if (i < length && (text[i] == u'e' || text[i] == u'E')) {
    // An exponent counts only with a digit in it, so 2em and 2e+ both read as 2.
    size_t j = i + 1;
    if (j < length && (text[j] == u'+' || text[j] == u'-')) ++j;
    if (j < length && text[j] >= u'0' && text[j] <= u'9') {
      while (j < length && text[j] >= u'0' && text[j] <= u'9') ++j;
      end = j;
      hasExponent = true;
    }
  }
  // Fast path: an exact mantissa divided by an exact power of ten is
  // correctly rounded by one IEEE division.
  if (!hasExponent && digits <= kExactDecimalDigits && fractionDigits <= 22) {
    const double value = exactDecimal(mantissa, fractionDigits);
    return negative ? -value : value;
  }
  // The range holds only ASCII here, so the narrowing loses nothing. It starts behind the sign
  // because from_chars takes no leading plus; the sign is applied at the end.
  std::string ascii;
  ascii.reserve(end - start);
  for (size_t k = start; k < end; ++k) ascii.push_back(static_cast<char>(text[k]));
  double value = 0.0;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Like strtod: overflow gives infinity, underflow zero.
    const bool tiny = ascii.find_first_of("123456789") == std::string::npos ||
                      ascii.find("e-") != std::string::npos || ascii.find("E-") != std::string::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

}  // namespace

bool isTrimSpace(char16_t unit) {
  if (unit < 0x100) return isAsciiSpace(unit);
  return unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) ||
         unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
         unit == 0x205F || unit == 0x3000;
}

int64_t readInteger64(const char16_t* text, size_t length) {
  bool negative = false;
  size_t i = skipSpaceAndSign(text, length, &negative);
  // Accumulate as a negative number so that the minimum fits.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  bool overflow = false;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const int digit = text[i] - u'0';
    // Division rounds toward zero, so this bound is exact. With value at -922337203685477580,
    // digit 8 still fits and reaches the minimum, while digit 9 gives the bound
    // -922337203685477579 and counts as overflow.
    if (value < (kMin + digit) / 10) {
      overflow = true;
      // The flag decides the result, whatever later digits do to value.
      continue;
    }
    value = value * 10 - digit;
  }
  if (overflow) return negative ? kMin : std::numeric_limits<int64_t>::max();
  if (negative) return value;
  // 9223372036854775808 without a sign ends at the minimum, whose negation does not fit.
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

// Clamps the 64-bit result, so 4294967296 gives 2147483647 and does not wrap to 0.
int32_t readInteger(const char16_t* text, size_t length) {
  const int64_t value = readInteger64(text, length);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool wildcardMatch(const char16_t* subject, size_t subjectLength,
                   const char16_t* pattern, size_t patternLength) {
  return wildcardWalk(subject, subjectLength, pattern, patternLength);
}

bool wildcardMatch(const unsigned char* subject, size_t subjectLength,
                   const char16_t* pattern, size_t patternLength) {
  return wildcardWalk(subject, subjectLength, pattern, patternLength);
}

double readNumber(const char16_t* text, size_t length) { return readNumberOf(text, length); }

double readNumber(const unsigned char* text, size_t length) { return readNumberOf(text, length); }

// Both operands are exact, a mantissa below 10^15 being under 2^53, so only the division rounds.
// fractionDigits indexes the table unchecked.
double exactDecimal(uint64_t mantissa, size_t fractionDigits) {
  return static_cast<double>(mantissa) / kExactPowersOfTen[fractionDigits];
}

}  // namespace tabulo
