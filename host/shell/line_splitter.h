// Splitting shell input: lines into statements, statements into words.
//
// A line holds statements separated by ';'. A statement is words separated
// by blanks or tabs. Quotes make one word of text with blanks in it:
//   "double quotes"  with the escapes \" \\ \t \n (any other backslash stays)
//   'single quotes'  taken literally
// Outside quotes a backslash is an ordinary character, so Windows paths need
// no doubling. A word may join quoted and unquoted pieces (name="a b").
//
// A '#' that begins a word outside quotes starts a comment, which runs to the
// end of the line: `find   # run it`. A value that begins with '#' is quoted.
//
// An unquoted word that begins with a name and '=' (fieldList=Title) is a
// named word; its value is the rest, quotes removed. A quoted "a=b" is a
// plain value.
#ifndef TABULO_HOST_SHELL_LINE_SPLITTER_H_
#define TABULO_HOST_SHELL_LINE_SPLITTER_H_

#include <string>
#include <vector>

namespace tabulo::shell {

struct Word {
  std::string text;        // quotes removed, escapes applied
  bool named = false;      // NAME=VALUE: `name` and `text` hold the parts
  std::string name;
  bool quoted = false;     // some part of it was quoted
};

// The statements of a line, each trimmed; empty ones dropped. A ';' inside
// quotes does not split; a comment ends the line.
std::vector<std::string> splitStatements(const std::string& line);

// The words of a statement. False with a message for an unclosed quote.
bool splitWords(const std::string& statement, std::vector<Word>* words, std::string* error);

// A value as a statement must spell it to come back unchanged from
// splitWords: as it is when it can be, otherwise in double quotes.
std::string quoteWord(const std::string& value);

// `text` with the letters A-Z made small (names of dot commands).
std::string asciiLower(std::string text);

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_LINE_SPLITTER_H_
