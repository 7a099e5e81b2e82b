/*
 * Holds 16-bit text in a buffer it owns, with a narrow copy made on demand by narrow() and dropped
 * when the text changes. replaceText() serves wide assignment, trimStart() and format(), and the
 * appends meet in one append() that grows the buffer; both copy first when the source lies in the
 * string's own buffer. A moved-from or released string has a null text_ and reads as empty. The
 * text is counted but may hold zero units: copying, appending and substring() use the count, while
 * comparing, searching, case changes and narrow() stop at the first zero.
 */
#include "foundation/wide_string.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "foundation/text_rules.h"
#include "platform/code_page.h"
#include "platform/string_buffer.h"

namespace tabulo {
namespace {

using platform::allocStringBuffer;
using platform::freeStringBuffer;
using platform::reallocStringBuffer;
using platform::stringBufferLength;

// Units up to the first zero, or up to `limit`.
int32_t terminatedLength(const char16_t* units, int32_t limit) {
  if (units == nullptr) return 0;
  int32_t n = 0;
  while (n < limit && units[n] != 0) ++n;
  return n;
}

int32_t unboundedLength(const char16_t* units) {
  if (units == nullptr) return 0;
  int32_t n = 0;
  while (units[n] != 0) ++n;
  return n;
}

constexpr char16_t kEmpty[1] = {0};

// Converts narrow text into a fresh buffer.
char16_t* bufferFromNarrow(const char* bytes, size_t byteCount) {
  const size_t units = platform::narrowToWide(bytes, byteCount, nullptr, 0);
  char16_t* buffer = allocStringBuffer(nullptr, static_cast<uint32_t>(units));
  platform::narrowToWide(bytes, byteCount, buffer, units);
  buffer[units] = 0;
  return buffer;
}

int compareUnits(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

// Folding to lower case decides the order against the characters between Z and a: _ (95) sorts
// before a (97), while upper folding would put it after A (65).
int compareUnitsNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const char16_t x = foldLower(*a);
    const char16_t y = foldLower(*b);
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
    if (x == 0) return 0;
  }
}

// Digits come out lowest first and are appended in reverse; 32 places are ample for the 20 decimal
// digits of 64 bits. Zero padding goes behind the sign, space padding before it: -42 in width 6
// gives -00042, or three spaces and -42. leftAlign overrides zeroPad.
void appendDecimal(std::u16string& out, uint64_t magnitude, bool negative,
                   bool hex, bool upperHex, bool leftAlign, bool zeroPad, int width) {
  char digits[32];
  int n = 0;
  const char* table = upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
  const unsigned base = hex ? 16 : 10;
  do {
    digits[n++] = table[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  const int signWidth = negative ? 1 : 0;
  const int padding = width > n + signWidth ? width - n - signWidth : 0;
  if (!leftAlign && !zeroPad) out.append(padding, u' ');
  if (negative) out.push_back(u'-');
  if (!leftAlign && zeroPad) out.append(padding, u'0');
  while (n > 0) out.push_back(static_cast<char16_t>(digits[--n]));
  if (leftAlign) out.append(padding, u' ');
}

}  // namespace

// Takes 64 bits so that a sum of two lengths reaches the check without wrapping.
int32_t checkedTextLength(int64_t units) {
  if (units < 0 || units > static_cast<int64_t>(platform::kMaxStringBufferUnits)) {
    throw std::length_error("text longer than a string can hold");
  }
  return static_cast<int32_t>(units);
}

WideString::WideString() : text_(allocStringBuffer(nullptr, 0)) {}

WideString::WideString(const WideString& other)
    : text_(allocStringBuffer(other.buffer(), other.length())) {}

WideString::WideString(WideString&& other) noexcept
    : text_(other.text_), narrowCache_(other.narrowCache_), narrowLength_(other.narrowLength_) {
  other.text_ = nullptr;  // reads as the empty text; allocating here could fail
  other.narrowCache_ = nullptr;
  other.narrowLength_ = 0;
}

// text_ starts null because the assignment frees what it finds there.
WideString::WideString(const char* narrow) : text_(nullptr) { *this = narrow; }

WideString::WideString(const char16_t* units, int32_t count) {
  if (units == nullptr) count = 0;
  if (count < 0) count = unboundedLength(units);
  text_ = allocStringBuffer(units, static_cast<uint32_t>(count));
}

WideString::WideString(int32_t count, char16_t unit) {
  if (count < 0) count = 0;
  text_ = allocStringBuffer(nullptr, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) text_[i] = unit;
}

WideString::~WideString() {
  freeStringBuffer(text_);
  delete[] narrowCache_;
}

WideString& WideString::operator=(const WideString& other) {
  if (other.text_ == text_) return *this;
  replaceText(other.buffer(), other.length());
  return *this;
}

WideString& WideString::operator=(WideString&& other) noexcept {
  if (this == &other) return *this;
  freeStringBuffer(text_);
  delete[] narrowCache_;
  text_ = other.text_;
  narrowCache_ = other.narrowCache_;
  narrowLength_ = other.narrowLength_;
  other.text_ = nullptr;
  other.narrowCache_ = nullptr;
  other.narrowLength_ = 0;
  return *this;
}

WideString& WideString::operator=(const char* narrow) {
  // The string's own narrow copy already stands for the text; converting it back could lose units
  // that the narrow form cannot hold.
  if (narrow != nullptr && narrow == narrowCache_) return *this;
  if (narrow == nullptr) narrow = "";
  const size_t bytes = std::strlen(narrow);
  // The copy is taken before the old cache is deleted, as narrow may point into the middle of it.
  char* cache = new char[bytes + 1];
  std::memcpy(cache, narrow, bytes + 1);
  freeStringBuffer(text_);
  delete[] narrowCache_;
  text_ = bufferFromNarrow(cache, bytes);
  narrowCache_ = cache;
  narrowLength_ = static_cast<int32_t>(bytes);
  return *this;
}

WideString& WideString::operator=(const char16_t* units) {
  replaceText(units, unboundedLength(units));
  return *this;
}

int32_t WideString::length() const { return static_cast<int32_t>(stringBufferLength(text_)); }

const char16_t* WideString::buffer() const { return text_ != nullptr ? text_ : kEmpty; }

// Measures, then converts, and keeps the result until the next change, so repeated calls are
// cheap. The pointer belongs to the string and dies with dropCache(); text behind the first zero
// unit is left out.
const char* WideString::narrow() {
  if (narrowCache_ == nullptr) {
    const char16_t* units = buffer();
    const int32_t n = terminatedLength(units, length());
    const size_t bytes = platform::wideToNarrow(units, n, nullptr, 0);
    narrowCache_ = new char[bytes + 1];
    platform::wideToNarrow(units, n, narrowCache_, bytes);
    narrowCache_[bytes] = 0;
    narrowLength_ = static_cast<int32_t>(bytes);
  }
  return narrowCache_;
}

char16_t WideString::charAt(int32_t index) const {
  return (index < 0 || index >= length()) ? 0 : text_[index];
}

// Takes ownership, so the buffer must come from the string buffer allocator. Handing back the
// string's own buffer is allowed and does not free it.
void WideString::adopt(char16_t* buffer) {
  if (buffer != text_) freeStringBuffer(text_);
  text_ = buffer;
  dropCache();
}

// The caller owns the result and must free it as a string buffer; a null text_ is replaced by a
// fresh empty buffer. The string reads as empty afterwards.
char16_t* WideString::release() {
  char16_t* out = text_ != nullptr ? text_ : allocStringBuffer(nullptr, 0);
  text_ = nullptr;
  dropCache();
  return out;
}

void WideString::append(const WideString& other) {
  append(other.buffer(), other.length());
}

void WideString::append(const char16_t* units) { append(units, unboundedLength(units)); }

void WideString::append(const char16_t* units, int32_t count) {
  if (units == nullptr || count <= 0) return;
  const int32_t old = length();
  // Checked before anything changes, so a text that would be too long throws and leaves the string
  // as it was.
  checkedTextLength(static_cast<int64_t>(old) + count);
  if (text_ == nullptr) text_ = allocStringBuffer(nullptr, 0);
  // Without the copy, units would dangle once reallocation moves the text. On abc, appending its
  // own 2 units from index 1 gives abcbc.
  if (units >= text_ && units <= text_ + old) {
    // Appending a part of itself: copy out before the buffer moves.
    std::u16string copy(units, count);
    reallocStringBuffer(&text_, nullptr, static_cast<uint32_t>(old + count));
    std::memcpy(text_ + old, copy.data(), count * sizeof(char16_t));
  } else {
    reallocStringBuffer(&text_, nullptr, static_cast<uint32_t>(old + count));
    std::memcpy(text_ + old, units, count * sizeof(char16_t));
  }
  dropCache();
}

void WideString::appendNarrow(const char* narrow) {
  if (narrow == nullptr || *narrow == 0) return;
  WideString converted(narrow);
  append(converted);
}

// The cast keeps bytes from 0x80 up at U+0080 to U+00FF; a signed char would be extended to
// 0xFFxx.
void WideString::appendAscii(char c) { appendUnit(static_cast<unsigned char>(c)); }

void WideString::appendUnit(char16_t unit) { append(&unit, 1); }

void WideString::clear() { resize(0); }

// Added units are zeros that count in length(), yet readers that stop at the first zero still see
// the old text.
void WideString::resize(int32_t count) {
  if (count < 0) count = 0;
  const int32_t old = length();
  if (text_ == nullptr) text_ = allocStringBuffer(nullptr, 0);
  reallocStringBuffer(&text_, nullptr, static_cast<uint32_t>(count));
  for (int32_t i = old; i < count; ++i) text_[i] = 0;
  dropCache();
}

// Unlike resize(), this leaves added units unset: the caller must write them before they are read.
void WideString::resizeForOverwrite(int32_t count) {
  if (count < 0) count = 0;
  if (text_ == nullptr) {
    text_ = allocStringBuffer(nullptr, static_cast<uint32_t>(count));
  } else {
    reallocStringBuffer(&text_, nullptr, static_cast<uint32_t>(count));
  }
  dropCache();
}

// The cache is dropped once, at this call. Writes made through the pointer after a later narrow()
// need a new call here, and growing the string may move the buffer away from the pointer.
char16_t* WideString::mutableBuffer() {
  if (text_ == nullptr) text_ = allocStringBuffer(nullptr, 0);
  dropCache();
  return text_;
}

// Writing past the end grows the text: index 5 on abc gives length 6 with zeros at 3 and 4.
// Negative indexes are ignored.
void WideString::setCharAt(int32_t index, char16_t unit) {
  if (index < 0) return;
  if (index >= length()) resize(index + 1);
  if (text_[index] == unit) return;
  text_[index] = unit;
  dropCache();
}

void WideString::toUpper() {
  if (text_ == nullptr) return;
  for (char16_t* u = text_; *u != 0; ++u) *u = foldUpper(*u);
  dropCache();
}

void WideString::toLower() {
  if (text_ == nullptr) return;
  for (char16_t* u = text_; *u != 0; ++u) *u = foldLower(*u);
  dropCache();
}

void WideString::trimStart() {
  const char16_t* units = buffer();
  const int32_t n = length();
  int32_t skip = 0;
  while (skip < n && units[skip] != 0 && isTrimSpace(units[skip])) ++skip;
  if (skip > 0) replaceText(units + skip, n - skip);
}

void WideString::trimEnd() {
  const char16_t* units = buffer();
  const int32_t end = terminatedLength(units, length());
  int32_t keep = end;
  while (keep > 0 && isTrimSpace(units[keep - 1])) --keep;
  // The whitespace run and anything after the first zero unit go together.
  if (keep < end) resize(keep);
}

void WideString::trim() {
  trimStart();
  trimEnd();
}

// Builds the result apart from text_, since an argument may point into this very string, and
// stores it at the end. Once the arguments run out, %d prints 0 and %s prints (null). There is no
// precision: %.2d meets the default case at the point and comes out unchanged, taking no argument.
void WideString::format(const char16_t* formatText,
                        std::initializer_list<FormatArgument> arguments) {
  if (formatText == nullptr) {
    clear();
    return;
  }
  std::u16string out;
  const FormatArgument* next = arguments.begin();
  auto take = [&]() -> const FormatArgument* {
    return next != arguments.end() ? next++ : nullptr;
  };
  for (const char16_t* f = formatText; *f != 0; ++f) {
    if (*f != u'%') {
      out.push_back(*f);
      continue;
    }
    ++f;
    bool leftAlign = false;
    bool zeroPad = false;
    for (; *f == u'-' || *f == u'0'; ++f) {
      if (*f == u'-') leftAlign = true; else zeroPad = true;
    }
    // Width is read before the size letters, so in %I64d the 64 belongs to the skipped size, while
    // %64d has width 64.
    int width = 0;
    for (; *f >= u'0' && *f <= u'9'; ++f) width = width * 10 + (*f - u'0');
    while (*f == u'l' || *f == u'h' || *f == u'I' || *f == u'6' || *f == u'4') ++f;
    const char16_t conversion = *f;
    // A % at the end of the format is dropped; going on would step past the terminator.
    if (conversion == 0) break;
    const FormatArgument* argument = nullptr;
    switch (conversion) {
      case u'%':
        out.push_back(u'%');
        break;
      case u'd':
      case u'i': {
        argument = take();
        const int64_t v = argument ? argument->number : 0;
        // Negating as unsigned gives the right magnitude even for the minimum, 2^63.
        const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        appendDecimal(out, magnitude, v < 0, false, false, leftAlign, zeroPad, width);
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        argument = take();
        // Unsigned conversions see the 32-bit pattern of the argument.
        const uint64_t v = static_cast<uint32_t>(argument ? argument->number : 0);
        appendDecimal(out, v, false, conversion != u'u', conversion == u'X', leftAlign, zeroPad, width);
        break;
      }
      case u'c': {
        argument = take();
        const char16_t unit = static_cast<char16_t>(argument ? argument->number : 0);
        if (!leftAlign && width > 1) out.append(width - 1, u' ');
        out.push_back(unit);
        if (leftAlign && width > 1) out.append(width - 1, u' ');
        break;
      }
      case u's': {
        argument = take();
        // A number given to %s prints (null) and is not used as a pointer.
        const char16_t* s = argument && argument->isText && argument->text ? argument->text : u"(null)";
        const int n = unboundedLength(s);
        if (!leftAlign && width > n) out.append(width - n, u' ');
        out.append(s, n);
        if (leftAlign && width > n) out.append(width - n, u' ');
        break;
      }
      // Unknown conversions are echoed without their flags and width, so %5q gives %q, and take no
      // argument.
      default:
        out.push_back(u'%');
        out.push_back(conversion);
        break;
    }
  }
  // The formatted text counts up to its first zero unit.
  replaceText(out.data(), terminatedLength(out.data(), static_cast<int32_t>(out.size())));
}

WideString WideString::concat(const WideString& a, const WideString& b) {
  WideString result(a);
  result.append(b);
  return result;
}

WideString WideString::concat(const WideString& a, const char* b) {
  WideString result(a);
  result.appendNarrow(b);
  return result;
}

WideString WideString::concat(const char* a, const WideString& b) {
  WideString result(a);
  result.append(b);
  return result;
}

WideString WideString::concat(const WideString& a, const char16_t* b) {
  WideString result(a);
  result.append(b);
  return result;
}

// Clamps to the text: on hello, (3, 10) gives lo. The sum is taken in 64 bits so that a huge count
// cannot wrap.
WideString WideString::substring(int32_t from, int32_t count) const {
  const int32_t n = length();
  if (from < 0) from = 0;
  if (count < 0) count = 0;
  if (static_cast<int64_t>(from) + count > n) count = n - from;
  // Here count has gone negative, which the constructor would read as up to the terminator, so it
  // is reset.
  if (from > n) {
    from = n;
    count = 0;
  }
  return WideString(buffer() + from, count);
}

WideString WideString::substring(int32_t from) const {
  return substring(from, length() - (from < 0 ? 0 : from));
}

WideString WideString::left(int32_t count) const {
  if (count < 0) count = 0;
  return substring(0, count);
}

WideString WideString::right(int32_t count) const {
  const int32_t n = length();
  if (count < 0) count = 0;
  if (count > n) count = n;
  return substring(n - count, count);
}

int32_t WideString::indexOf(const WideString& sub, int32_t from) const {
  return indexOf(sub.buffer(), from);
}

// Finds the first match at or after from, looking only up to the first zero unit. An empty sub
// matches at from, but not when from is at the end, so an empty text gives -1 even for an empty
// sub.
int32_t WideString::indexOf(const char16_t* sub, int32_t from) const {
  const int32_t n = length();
  if (from > n || from < 0) return -1;
  const char16_t* units = buffer();
  const int32_t end = terminatedLength(units, n);
  if (from >= end) return -1;
  const int32_t subLength = unboundedLength(sub);
  if (subLength == 0) return from;
  for (int32_t i = from; i + subLength <= end; ++i) {
    if (std::memcmp(units + i, sub, subLength * sizeof(char16_t)) == 0) return i;
  }
  return -1;
}

int WideString::compare(const WideString& other) const { return compareUnits(buffer(), other.buffer()); }

int WideString::compare(const char16_t* other) const {
  return compareUnits(buffer(), other != nullptr ? other : kEmpty);
}

int WideString::compareNoCase(const WideString& other) const {
  return compareUnitsNoCase(buffer(), other.buffer());
}

int WideString::compareNoCase(const char16_t* other) const {
  return compareUnitsNoCase(buffer(), other != nullptr ? other : kEmpty);
}

bool WideString::matchesWildcard(const WideString& pattern) const {
  return matchesWildcard(pattern.buffer());
}

bool WideString::matchesWildcard(const char16_t* pattern) const {
  const char16_t* units = buffer();
  const size_t subjectLength = terminatedLength(units, length());
  return wildcardMatch(units, subjectLength, pattern != nullptr ? pattern : kEmpty,
                       unboundedLength(pattern));
}

// Frees the narrow copy, so pointers that narrow() gave out are invalid afterwards.
void WideString::dropCache() {
  delete[] narrowCache_;
  narrowCache_ = nullptr;
  narrowLength_ = 0;
}

// A source inside the own buffer is copied to a fresh one before the old is freed, since
// reallocating could move or overwrite it. A null source must come with count 0, as kEmpty holds
// one unit.
void WideString::replaceText(const char16_t* units, int32_t count) {
  if (count < 0) count = 0;
  const bool fromItself = text_ != nullptr && units != nullptr && units >= text_ &&
                          units <= text_ + length();
  if (text_ == nullptr || fromItself) {
    char16_t* fresh = allocStringBuffer(units, static_cast<uint32_t>(count));
    freeStringBuffer(text_);
    text_ = fresh;
  } else {
    reallocStringBuffer(&text_, units != nullptr ? units : kEmpty, static_cast<uint32_t>(count));
  }
  dropCache();
}

// Uses the low 8 bits and writes two lower-case digits: 0x2F gives %2f and 5 gives %05.
WideString percentByte(uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  const char16_t units[3] = {u'%', kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
  return WideString(units, 3);
}

WideString unitString(char16_t unit) { return WideString(&unit, 1); }

}  // namespace tabulo
