/*
 * Checks the scenario parser and its escapes on texts held in memory, with no session or module
 * involved.
 */
#include "host/shell/scenario.h"

#include <gtest/gtest.h>

namespace tabulo::shell {
namespace {

TEST(ScenarioTest, ParsesStepsAndTheirOutput) {
  std::vector<ScenarioStep> steps;
  std::string error;
  ASSERT_TRUE(parseScenario("# comment\r\n\n> load x\r\n>rowCount\n| 5\n|\n|  two\\tcols\n"
                            "   # indented comment\n> .wait\n",
                            &steps, &error))
      << error;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].line, 3);
  EXPECT_EQ(steps[0].input, "load x");
  EXPECT_TRUE(steps[0].expected.empty());
  EXPECT_EQ(steps[1].input, "rowCount");
  EXPECT_EQ(steps[1].expected, (std::vector<std::string>{"5", "", " two\tcols"}));
  EXPECT_EQ(steps[2].line, 9);
}

TEST(ScenarioTest, RejectsLinesOfNoKind) {
  std::vector<ScenarioStep> steps;
  std::string error;
  EXPECT_FALSE(parseScenario("> a\nstray\n", &steps, &error));
  EXPECT_EQ(error.substr(0, 7), "line 2:");
  // The first call left a step in the vector; this one fails only because parsing clears it first.
  EXPECT_FALSE(parseScenario("| before any step\n", &steps, &error));
  EXPECT_EQ(error.substr(0, 7), "line 1:");
}

TEST(ScenarioTest, EscapesRoundTrip) {
  // Covers a real TAB, backslashes before t, a trailing backslash and two backslashes in a row.
  for (const std::string text : {"a\tb", "C:\\data\\tables", "\\t literally", "end\\", "\\\\t"}) {
    EXPECT_EQ(unescapeExpected(escapeExpected(text)), text) << text;
  }
  EXPECT_EQ(escapeExpected("C:\\data"), "C:\\data");  // only escapes where needed
  EXPECT_EQ(unescapeExpected("a\\tb\\\\c\\d"), "a\tb\\c\\d");
}

}  // namespace
}  // namespace tabulo::shell
