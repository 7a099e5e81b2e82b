// Small helpers shared by the test programs: temporary files and UTF-16
// literals as WideStrings.
#ifndef TABULO_TESTS_SUPPORT_FIXTURES_H_
#define TABULO_TESTS_SUPPORT_FIXTURES_H_

#include <string>
#include <vector>

#include "foundation/wide_string.h"

namespace tabulo::testing {

// A file under the system's temporary directory holding `bytes`; removed
// when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes, const std::string& suffix = ".tsv");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  std::u16string widePath() const;

 private:
  std::string path_;
};

// Converts between UTF-8 test text and module text.
std::u16string utf16(const std::string& utf8);
// The UTF-16 bytes of UTF-8 text, little or big endian, without a mark.
std::string utf16Bytes(const std::string& utf8, bool bigEndian);
std::string utf8(const std::u16string& text);
std::string utf8(const WideString& text);
std::string utf8(const char16_t* text);

// The records of the text of a marked table file (one that quotes cells),
// as a plain walk of one character at a time finds them, each without the
// LF (and CR before it) that ends it; a record with a quoted cell is
// written with a '*' first. *strayQuote, when given, says whether the walk
// met a quote outside quoted cells that opens none (one inside a plain
// cell) before the text ends.
std::vector<std::string> markedRecords(const std::string& text, bool* strayQuote = nullptr);

}  // namespace tabulo::testing

#endif  // TABULO_TESTS_SUPPORT_FIXTURES_H_

namespace tabulo::testing {

// Points the POSIX window layer at a fresh private directory for this
// process, so tests never see each other's windows. No-op on Windows.
void useFreshWindowDirectory();

}  // namespace tabulo::testing
