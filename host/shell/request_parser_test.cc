/*
 * Checks how statements become requests, which values draw warnings and how usage lines are
 * spelled. Each statement first goes through splitWords, and the words then go to parseRequest
 * along with a manifest read from the golden data file. The request tables compare a one-line
 * rendering built by parsed(), while the warning and no-alias tests call parseRequest directly
 * because they need the warnings or a different alias.
 */
#include "host/shell/request_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tabulo::shell {
namespace {

using host::Text;

host::Manifest moduleManifest() {
  std::ifstream file(TABULO_SOURCE_DIR "/tests/data/manifest.golden", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return host::Manifest::parse(host::widen(bytes.str()));
}

// The request as "alias.command rt [name=value ...]", or "error: ...".
std::string parsed(const std::string& statement) {
  // Static, so the golden file is read and parsed once, at the first call. The current alias is
  // fixed at "t", which is why statements without an alias come out as "t.".
  static const host::Manifest manifest = moduleManifest();
  std::vector<Word> words;
  std::string error;
  EXPECT_TRUE(splitWords(statement, &words, &error)) << statement;
  ParsedRequest out;
  if (!parseRequest(words, manifest, u"t", &out, &error)) return "error: " + error;
  const host::Request& r = out.request;
  // The space before the return target is always written, so an empty target leaves "t.rowCount "
  // with a trailing space, and two spaces before the first parameter.
  std::string text = host::narrow(r.alias + u"." + r.command + u" " + r.returnTarget);
  for (const auto& [name, value] : r.parameters) text += " " + host::narrow(name + u"=" + value);
  return text;
}

TEST(RequestParserTest, PlainAndNamedValues) {
  struct Case {
    std::string statement;
    std::string request;
  };
  // "results FIELDLIST=Title 5" shows both rules at once: the name takes the manifest's spelling,
  // and 5 goes to start, the first input not named. A repeated name is kept twice, and a quoted
  // empty alias overrides the current one.
  const Case cases[] = {
      {"rowCount", "t.rowCount "},
      {"books.results 0 20 Title,Price", "books.results  start=0 count=20 fieldList=Title,Price"},
      {"addRange Price 10 20 NUMRange", "t.addRange  fieldName=Price lowValue=10 highValue=20 matchType=NUMRange"},
      // Named values in any case; plain values fill the inputs left, in order.
      {"results FIELDLIST=Title 5", "t.results  fieldList=Title start=5"},
      {"results count=3 1 x", "t.results  count=3 start=1 fieldList=x"},
      {"browse fieldList=a fieldList=b", "t.browse  fieldList=a fieldList=b"},
      // Outputs are named only when the statement names them.
      {"rowCount result=n", "t.rowCount  result=n"},
      {"rowCount @done result=", "t.rowCount done result="},
      {"find @", "t.find "},
      {"a.b.c x=1", "a.b.c  x=1"},
      {"\"\".load x", ".load  path=x"},
      {"nosuch", "t.nosuch "},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.statement), c.request) << c.statement;
}

TEST(RequestParserTest, MistakesAreCaughtBeforeSending) {
  const std::pair<std::string, std::string> cases[] = {
      {"results 1 2 3 4", "error: too many values for results [START] [COUNT] [FIELDLIST]"},
      {"rowCount 1", "error: rowCount takes no values"},
      {"results fieldlst=x", "error: results has no parameter 'fieldlst'"},
      {"nosuch 1", "error: unknown command 'nosuch'"},
      {"x=1", "error: expected a command"},
  };
  // Only the start of each message is compared, so text after the quoted part may change freely.
  for (const auto& [statement, message] : cases) {
    EXPECT_EQ(parsed(statement).substr(0, message.size()), message) << statement;
  }
  std::vector<Word> words;
  std::string error;
  ASSERT_TRUE(splitWords("rowCount", &words, &error));
  ParsedRequest out;
  // Called directly because parsed() always supplies an alias; here both the alias and the
  // manifest are empty.
  EXPECT_FALSE(parseRequest(words, host::Manifest(), u"", &out, &error));
  EXPECT_NE(error.find("no current alias"), std::string::npos);
}

// A value the plugin would read otherwise than typed goes out as typed,
// with a warning that names the accepted values.
TEST(RequestParserTest, ValuesThePluginReadsOtherwiseAreWarnedOf) {
  const host::Manifest manifest = moduleManifest();
  // A plain value is checked like a named one: YES is the fourth value, so the warning names
  // exclusive. TRUE passes in capitals, and -3 counts as a whole number.
  const std::pair<std::string, std::string> cases[] = {
      {"addPattern Title *harbor* exclusive=yes", "'yes' for exclusive is none of true, false"},
      {"addPattern Title *harbor* Partial YES", "'YES' for exclusive is none of true, false"},
      {"maxRows x", "'x' for number is not a whole number"},
      {"results 2x 5", "'2x' for start is not a whole number"},
      {"addPattern Title *harbor* exclusive=TRUE", ""},
      {"results 0 20 Title", ""},
      {"maxRows -3", ""},
  };
  for (const auto& [statement, warning] : cases) {
    std::vector<Word> words;
    std::string error;
    ASSERT_TRUE(splitWords(statement, &words, &error));
    ParsedRequest out;
    ASSERT_TRUE(parseRequest(words, manifest, u"t", &out, &error)) << statement << ": " << error;
    if (warning.empty()) {
      // The text after << is evaluated only when the check fails, so warnings[0] exists whenever
      // it is read.
      EXPECT_TRUE(out.warnings.empty()) << statement << ": " << out.warnings[0];
    } else {
      // Must stop the test here, since the next line indexes the first warning.
      ASSERT_EQ(out.warnings.size(), 1u) << statement;
      EXPECT_EQ(out.warnings[0].rfind(warning, 0), 0u) << out.warnings[0];
    }
  }
}

TEST(RequestParserTest, UsageLines) {
  const host::Manifest manifest = moduleManifest();
  // The pointer is dereferenced unchecked, so the golden manifest must contain these commands.
  EXPECT_EQ(usageLine(*manifest.command(u"addPattern")),
            "addPattern FIELDNAME PATTERN [MATCHTYPE] [EXCLUSIVE]");
  EXPECT_EQ(usageLine(*manifest.command(u"load")), "load PATH");
  EXPECT_EQ(usageLine(*manifest.command(u"found")), "found");
}

}  // namespace
}  // namespace tabulo::shell
