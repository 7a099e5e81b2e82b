// WideString: the module's one string type.
//
// The text is UTF-16 held in a platform string buffer (the host's BSTR), so a
// value can cross the boundary without copying (adopt, release). Beside it the
// string keeps, on demand, a narrow copy in the system's ANSI code page.
//
// Invariants:
//  - text_ is null after a move, release() or adopt(nullptr); a null buffer
//    reads as the empty text everywhere, so moves never allocate.
//  - No text grows past the longest one a buffer holds (2^31 - 1 units):
//    operations that would make one throw std::length_error, and a buffer
//    that cannot be allocated throws std::bad_alloc; the string is then
//    left as it was.
//  - narrowCache_ is valid only while the text is unchanged: every change of
//    the text drops it. A string built from narrow text keeps those exact
//    bytes as its cache.
//  - length() is the buffer's own length, so a text may hold zero units.
//    Operations documented as "zero-terminated" stop at the first zero unit.
//
// Thread safety: none. Even narrow() writes the object, so a string reachable
// from two threads is only touched under its owner's lock.
#ifndef TABULO_FOUNDATION_WIDE_STRING_H_
#define TABULO_FOUNDATION_WIDE_STRING_H_

#include <cstdint>
#include <initializer_list>

namespace tabulo {

// One argument of WideString::format: an integer or a zero-terminated UTF-16
// string.
struct FormatArgument {
  FormatArgument(int32_t v) : number(v) {}                  // NOLINT
  FormatArgument(uint32_t v) : number(v) {}                 // NOLINT
  FormatArgument(int64_t v) : number(v) {}                  // NOLINT
  FormatArgument(const char16_t* s) : text(s), isText(true) {}  // NOLINT
  int64_t number = 0;
  const char16_t* text = nullptr;
  bool isText = false;
};

// `units` as a text length; throws std::length_error when no string can be
// that long (the sums that size a text are made in 64 bits and checked here).
int32_t checkedTextLength(int64_t units);

class WideString {
 public:
  WideString();
  WideString(const WideString& other);
  WideString(WideString&& other) noexcept;
  // From narrow text in the ANSI code page; null counts as "".
  explicit WideString(const char* narrow);
  // The first `count` units of `units`; a negative count means up to the
  // first zero unit; a null pointer gives the empty string.
  WideString(const char16_t* units, int32_t count = -1);  // NOLINT
  // `count` copies of `unit`.
  WideString(int32_t count, char16_t unit);
  ~WideString();

  WideString& operator=(const WideString& other);
  WideString& operator=(WideString&& other) noexcept;
  WideString& operator=(const char* narrow);
  WideString& operator=(const char16_t* units);

  int32_t length() const;
  bool isEmpty() const { return length() == 0; }
  // The zero-terminated buffer itself, valid until the next change.
  const char16_t* buffer() const;
  // The text up to its first zero unit in the ANSI code page; owned by the
  // string and valid until the next change.
  const char* narrow();
  int32_t narrowLength() const { return narrowLength_; }
  char16_t charAt(int32_t index) const;

  // Takes ownership of a platform buffer without copying.
  void adopt(char16_t* buffer);
  // Hands the buffer to the caller, who now owns it; leaves an empty string.
  char16_t* release();

  void append(const WideString& other);
  void append(const char16_t* units);  // zero-terminated; null ignored
  void append(const char16_t* units, int32_t count);
  void appendNarrow(const char* narrow);
  void appendAscii(char c);
  void appendUnit(char16_t unit);
  void clear();
  // Grows the text with zero units when index is at or past the end.
  void setCharAt(int32_t index, char16_t unit);
  // Resizes to `count` units, keeping the first ones; new units are zero.
  void resize(int32_t count);
  // The same without writing the new units: for builders that fill every
  // unit of the resized buffer themselves (no second pass over fresh memory).
  void resizeForOverwrite(int32_t count);
  // Writable access for builders that fill a resized buffer.
  char16_t* mutableBuffer();

  void toUpper();
  void toLower();
  void trimStart();
  void trimEnd();
  void trim();

  // printf-style formatting of a UTF-16 format text. Supported: %d %i %u %x
  // %X %s %c %% with the flags '-' and '0', a width and the length modifiers
  // l, ll (ignored: arguments are 64-bit). A null format leaves it empty.
  void format(const char16_t* formatText, std::initializer_list<FormatArgument> arguments);

  static WideString concat(const WideString& a, const WideString& b);
  static WideString concat(const WideString& a, const char* b);
  static WideString concat(const char* a, const WideString& b);
  static WideString concat(const WideString& a, const char16_t* b);

  WideString substring(int32_t from, int32_t count) const;
  WideString substring(int32_t from) const;
  WideString left(int32_t count) const;
  WideString right(int32_t count) const;

  int32_t indexOf(const WideString& sub, int32_t from = 0) const;
  int32_t indexOf(const char16_t* sub, int32_t from = 0) const;
  // -1, 0 or 1 by unsigned code unit, up to the first zero unit.
  int compare(const WideString& other) const;
  int compare(const char16_t* other) const;
  // The first difference after folding A-Z to a-z (this minus other).
  int compareNoCase(const WideString& other) const;
  int compareNoCase(const char16_t* other) const;
  bool matchesWildcard(const WideString& pattern) const;
  bool matchesWildcard(const char16_t* pattern) const;

  bool operator==(const WideString& other) const { return compare(other) == 0; }
  bool operator==(const char16_t* other) const { return compare(other) == 0; }

 private:
  void dropCache();
  void replaceText(const char16_t* units, int32_t count);

  char16_t* text_;
  char* narrowCache_ = nullptr;
  int32_t narrowLength_ = 0;
};

// "%" and the two lower-case hex digits of the low 8 bits of `value`.
WideString percentByte(uint32_t value);
// A one-unit string.
WideString unitString(char16_t unit);

}  // namespace tabulo

#endif  // TABULO_FOUNDATION_WIDE_STRING_H_
