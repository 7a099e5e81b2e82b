// The narrow charset chosen by TABULO_CODEPAGE, with real bytes of a
// single-byte and a multi-byte code page.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace tabulo::platform {
namespace {

std::u16string toWide(const std::string& bytes) {
  std::u16string out(narrowToWide(bytes.data(), bytes.size(), nullptr, 0), u'\0');
  narrowToWide(bytes.data(), bytes.size(), out.data(), out.size());
  return out;
}

std::string toNarrow(const std::u16string& units) {
  std::string out(wideToNarrow(units.data(), units.size(), nullptr, 0), '\0');
  wideToNarrow(units.data(), units.size(), out.data(), out.size());
  return out;
}

class CharsetTest : public ::testing::Test {
 protected:
  void use(const char* name) {
    if (name == nullptr) {
      unsetenv("TABULO_CODEPAGE");
    } else {
      setenv("TABULO_CODEPAGE", name, 1);
    }
    chooseNarrowCharset();
  }
  void TearDown() override { use(nullptr); }
};

TEST_F(CharsetTest, Windows1252) {
  use("WINDOWS-1252");
  EXPECT_FALSE(narrowIsUtf8());
  EXPECT_EQ(toWide("caf\xe9 \x80 \x93x\x94"), u"caf\u00e9 \u20ac \u201cx\u201d");
  EXPECT_EQ(toNarrow(u"caf\u00e9 \u20ac"), "caf\xe9 \x80");
  // A character the code page lacks, and a lone surrogate, become '?'.
  EXPECT_EQ(toNarrow(u"a\u4e2db\xd800"), "a?b?");
  // Counting and a short buffer agree with the full conversion.
  char shortBuffer[3] = {};
  EXPECT_EQ(wideToNarrow(u"\u00e9\u00e8\u00ea\u00eb", 4, shortBuffer, 3), 4u);
  EXPECT_EQ(std::string(shortBuffer, 3), "\xe9\xe8\xea");
}

TEST_F(CharsetTest, Gb18030) {
  use("GB18030");
  EXPECT_EQ(toWide("\xd6\xd0\xce\xc4 ok"), u"\u4e2d\u6587 ok");
  EXPECT_EQ(toNarrow(u"\u4e2d\u6587 ok"), "\xd6\xd0\xce\xc4 ok");
  // A four-byte sequence (U+20000) and an invalid lead byte.
  EXPECT_EQ(toWide("\x95\x32\x82\x36"), u"\U00020000");
  EXPECT_EQ(toNarrow(u"\U00020000"), "\x95\x32\x82\x36");
  EXPECT_EQ(toWide("a\xff" "b"), u"a\ufffd" u"b");
  // A sequence cut off at the end.
  EXPECT_EQ(toWide("a\xd6"), u"a\ufffd");
}

// Charsets in which ASCII text is not its own bytes are refused like
// unknown names: a path of ASCII would reach the file system changed (zero
// bytes of UTF-16 cut it short). So are those in which a character outside
// ASCII is written with bytes such as '/', '.', ESC or SO: in ISO-2022-JP
// the name 丑 is "ESC$B1/ESC(B", a subfolder.
TEST_F(CharsetTest, OnlyCharsetsThatKeepAsciiAndPathBytesAreTaken) {
  for (const char* name : {"UTF-16LE", "UTF-16", "UTF-32", "UCS-2", "UCS-4", "UTF-7", "EBCDIC-US",
                           "ISO-2022-JP", "ISO-2022-JP-3", "ISO-2022-KR", "ISO-2022-CN-EXT"}) {
    EXPECT_FALSE(narrowCharsetAccepted(name)) << name;
    use(name);
    EXPECT_TRUE(narrowIsUtf8()) << name;
  }
  // Kept: double-byte and four-byte ones whose trail bytes are letters or
  // digits, and ones with a few ASCII characters they cannot write (JOHAB's
  // backslash) or read back otherwise.
  for (const char* name : {"SHIFT_JIS", "JOHAB", "CP932", "CP936", "CP949", "CP950", "BIG5-HKSCS",
                           "GB18030", "EUC-JP", "ISO-8859-1", "WINDOWS-1252", "KOI8-R"}) {
    EXPECT_TRUE(narrowCharsetAccepted(name)) << name;
    use(name);
    EXPECT_FALSE(narrowIsUtf8()) << name;
  }
}

TEST_F(CharsetTest, UnsetEmptyOrUnknownMeansUtf8) {
  for (const char* name : {static_cast<const char*>(nullptr), "", "utf-8", "NO-SUCH-CHARSET"}) {
    use(name);
    EXPECT_TRUE(narrowIsUtf8()) << (name ? name : "(unset)");
    EXPECT_EQ(toWide("caf\xc3\xa9"), u"caf\u00e9");
  }
}

}  // namespace
}  // namespace tabulo::platform
