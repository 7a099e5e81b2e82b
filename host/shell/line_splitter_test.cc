/*
 * Checks how a line is cut into statements, how a statement becomes words, and that quoting a
 * value can be undone. The word cases go through one helper that flattens the words, or the error,
 * into strings a table can hold. That view cannot show the flags of a word, so those are checked
 * on the words themselves. The last test sends values through quoteWord and splitWords in turn,
 * which holds the two to each other and to no fixed spelling.
 */
#include "host/shell/line_splitter.h"

#include <gtest/gtest.h>

namespace tabulo::shell {
namespace {

// Words written as "text" for a plain word and "name=text" for a named one.
std::vector<std::string> shown(const std::string& statement) {
  std::vector<Word> words;
  std::string error;
  // A failure becomes a one-element list, so failing statements sit in the same table as good
  // ones.
  if (!splitWords(statement, &words, &error)) return {"error: " + error};
  std::vector<std::string> out;
  for (const Word& w : words) out.push_back(w.named ? w.name + "=" + w.text : w.text);
  return out;
}

TEST(LineSplitterTest, Words) {
  struct Case {
    std::string statement;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"results 0 20 Title,Price", {"results", "0", "20", "Title,Price"}},
      {"  a\t b  ", {"a", "b"}},
      {"addPattern Title \"*war and*\"", {"addPattern", "Title", "*war and*"}},
      {"x 'it''s' \"say \\\"hi\\\"\"", {"x", "its", "say \"hi\""}},
      {"x \"a\\tb\\nc\\\\d\\e\"", {"x", "a\tb\nc\\d\\e"}},
      {"load C:\\data\\books.tsv", {"load", "C:\\data\\books.tsv"}},
      {"x fieldList=\"Title, Price\" count= a=b=c", {"x", "fieldList=Title, Price", "count=", "a=b=c"}},
      {"x \"\" ''", {"x", "", ""}},
      {"x \"unclosed", {"error: unclosed \" quote"}},
      {"x 'unclosed", {"error: unclosed ' quote"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.statement), c.words) << c.statement;

  // A quoted "a=b" and a name that is not one stay plain values.
  std::vector<Word> words;
  std::string error;
  // 1x begins with a digit, so it is no name and the word stays whole.
  ASSERT_TRUE(splitWords("x \"a=b\" 1x=2 @rc", &words, &error));
  EXPECT_FALSE(words[1].named);
  EXPECT_TRUE(words[1].quoted);
  EXPECT_FALSE(words[2].named);
  EXPECT_EQ(words[3].text, "@rc");
}

TEST(LineSplitterTest, StatementsSplitAtSemicolonsOutsideQuotes) {
  EXPECT_EQ(splitStatements(" a 1 ; b ;; 'c;d' \"e;\\\"f\" "),
            (std::vector<std::string>{"a 1", "b", "'c;d' \"e;\\\"f\""}));
  EXPECT_TRUE(splitStatements(" ; ").empty());
}

// A '#' that begins a word outside quotes ends the line; elsewhere it is text.
TEST(LineSplitterTest, CommentsRunToTheEndOfTheLine) {
  struct Case {
    std::string line;
    std::vector<std::string> statements;
  } cases[] = {
      {"find   # run the search", {"find"}},
      {"# only a comment", {}},
      {"a; # b; c", {"a"}},
      {"addPattern Title *#1* # the pattern keeps its #", {"addPattern Title *#1*"}},
      {"addPattern Title \"# not a comment\"", {"addPattern Title \"# not a comment\""}},
      {"browse 'a #b'#c", {"browse 'a #b'#c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitStatements(c.line), c.statements) << c.line;
}

TEST(LineSplitterTest, QuotedWordsComeBackUnchanged) {
  for (const std::string value : {"plain", "", "a b", "tab\there", "q\"uote", "back\\slash",
                                  "it's", "a=b", "@x", "x;y", "line\nbreak", "#x"}) {
    std::vector<Word> words;
    std::string error;
    ASSERT_TRUE(splitWords(quoteWord(value), &words, &error)) << value;
    // Asserted before words[0] is read; the empty value too must come back as one word, not none.
    ASSERT_EQ(words.size(), 1u) << value;
    EXPECT_EQ(words[0].text, value);
    EXPECT_FALSE(words[0].named) << value;
  }
}

}  // namespace
}  // namespace tabulo::shell
