#include "engine/utf8_check.h"

#include <gtest/gtest.h>

#include <string>

namespace tabulo {
namespace {

struct Utf8Case {
  std::string bytes;
  Utf8Form form;
};

// The edges of the standard's table of well-formed sequences, each fault
// alone and after a run of ASCII long enough for the eight-byte steps.
TEST(Utf8Check, FollowsTheTableOfWellFormedSequences) {
  const Utf8Case cases[] = {
      {"", Utf8Form::kWellFormed},
      {std::string("a\0b", 3), Utf8Form::kWellFormed},
      {"\xC2\x80 \xDF\xBF", Utf8Form::kWellFormed},
      {"\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF", Utf8Form::kWellFormed},
      {"\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF \xF3\xBF\xBF\xBF", Utf8Form::kWellFormed},
      {"\xC0\xAF", Utf8Form::kIllFormed},          // overlong
      {"\xC1\xBF", Utf8Form::kIllFormed},          // overlong
      {"\xE0\x9F\xBF", Utf8Form::kIllFormed},      // overlong
      {"\xF0\x8F\xBF\xBF", Utf8Form::kIllFormed},  // overlong
      {"\xED\xA0\x80", Utf8Form::kIllFormed},      // a surrogate
      {"\xED\xBF\xBF", Utf8Form::kIllFormed},      // a surrogate
      {"\xF4\x90\x80\x80", Utf8Form::kIllFormed},  // above U+10FFFF
      {"\xF5\x80\x80\x80", Utf8Form::kIllFormed},
      {"\xFF", Utf8Form::kIllFormed},
      {"\x80", Utf8Form::kIllFormed},              // a lone continuation byte
      {"\xC3\xA9\xA9", Utf8Form::kIllFormed},      // one continuation too many
      {"\xE6\x9D" "a", Utf8Form::kIllFormed},      // a continuation missing
      {"\xC3\t", Utf8Form::kIllFormed},
      {"\xC3", Utf8Form::kCutAtEnd},
      {"\xE6\x9D", Utf8Form::kCutAtEnd},
      {"\xF0\x9F\x98", Utf8Form::kCutAtEnd},
      {"\xF0\x8F", Utf8Form::kIllFormed},          // cut, but wrong already
  };
  for (const Utf8Case& c : cases) {
    for (const std::string& before : {std::string(), std::string(13, 'x')}) {
      const std::string bytes = before + c.bytes;
      EXPECT_EQ(checkUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                c.form)
          << ::testing::PrintToString(bytes);
    }
  }
}

}  // namespace
}  // namespace tabulo
