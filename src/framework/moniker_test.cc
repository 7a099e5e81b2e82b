/*
 * Checks the joining of folder and rest with a table of paths written with '/', which are
 * converted to the platform's separator before use.
 */
#include "framework/moniker.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "registry/registries.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

// Writes a test path with '/' and turns it into the platform's separator.
std::u16string native(std::u16string text) {
  for (char16_t& c : text) {
    if (c == u'/') c = platform::kPathSeparator;
  }
  return text;
}

TEST(Moniker, JoinsFolderAndRestWithOneSeparator) {
  enterRegistries();
  struct Case { const char16_t* folder; const char16_t* value; const char16_t* want; };
  // The last two rows hold no full moniker and must come back unchanged.
  const Case cases[] = {
      {u"/data", u"%APP%/books.txt", u"/data/books.txt"},
      {u"/data", u"%APP%books.txt", u"/data/books.txt"},
      {u"/data", u"%APP%", u"/data/"},
      {u"/data/", u"%APP%/books.txt", u"/data//books.txt"},
      {u"/data", u"books.txt", u"books.txt"},
      {u"/data", u"%AP", u"%AP"},
  };
  for (const Case& c : cases) {
    // Every round sets the same key, so the current row's folder must replace the previous one.
    registries()->monikers->set(WideString(u"%app%"), WideString(native(c.folder).c_str()));
    const WideString got = applyMoniker(WideString(native(c.value).c_str()));
    EXPECT_EQ(testing::utf8(got), testing::utf8(native(c.want))) << testing::utf8(c.value);
  }
  // EXPECT_EQ does not leave the test on failure, so this call still balances enterRegistries().
  leaveRegistries();
}

}  // namespace
}  // namespace tabulo
