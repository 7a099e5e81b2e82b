/*
 * Turns a typed line into statements and each statement into words, and quotes values for the way
 * back. splitStatements() only finds the boundaries and leaves quotes and escapes in place,
 * because splitWords() needs them to decode the text. Both must agree on what a quote and an
 * escape are, and quoteWord() must quote whatever either of them would treat specially.
 */
#include "host/shell/line_splitter.h"

namespace tabulo::shell {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameUnit(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

std::string trimmed(const std::string& text) {
  size_t from = 0;
  size_t to = text.size();
  while (from < to && isBlank(text[from])) ++from;
  while (to > from && isBlank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

}  // namespace

std::vector<std::string> splitStatements(const std::string& line) {
  std::vector<std::string> statements;
  std::string current;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Copies the backslash and its follower together, so that \" does not end the quote. In single
    // quotes a backslash is an ordinary character.
    if (quote == '"' && c == '\\' && i + 1 < line.size()) {
      current += c;
      current += line[++i];
      continue;
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      if (std::string s = trimmed(current); !s.empty()) statements.push_back(s);
      current.clear();
      // Skips the append below, so the separator lands in neither statement. Empty statements are
      // dropped: "a;;b" gives a and b.
      continue;
    } else if (c == '#' && (current.empty() || isBlank(current.back()))) {
      break;  // a comment: the rest of the line
    }
    current += c;
  }
  // Takes the last statement, which needs no semicolon. An unclosed quote also ends up here with
  // the rest of the line, and splitWords() reports it.
  if (std::string s = trimmed(current); !s.empty()) statements.push_back(s);
  return statements;
}

// On failure *words keeps the words completed before the unclosed quote, so callers must check the
// result first.
bool splitWords(const std::string& statement, std::vector<Word>* words, std::string* error) {
  words->clear();
  size_t i = 0;
  const size_t n = statement.size();
  while (i < n) {
    while (i < n && isBlank(statement[i])) ++i;
    if (i >= n) break;
    Word word;
    // A leading NAME= outside quotes makes a named word.
    size_t j = i;
    if (isNameStart(statement[j])) {
      while (j < n && isNameUnit(statement[j])) ++j;
      // Without the equals sign i has not moved, and the name is read again as plain text.
      if (j < n && statement[j] == '=') {
        word.named = true;
        word.name = statement.substr(i, j - i);
        i = j + 1;
      }
    }
    // Quoted and bare pieces that touch form one word: x="a b"c gives the name x and the text a
    // bc.
    while (i < n && !isBlank(statement[i])) {
      const char c = statement[i];
      if (c == '\'') {
        const size_t close = statement.find('\'', i + 1);
        if (close == std::string::npos) {
          *error = "unclosed ' quote";
          return false;
        }
        word.text += statement.substr(i + 1, close - i - 1);
        word.quoted = true;
        i = close + 1;
      } else if (c == '"') {
        ++i;
        bool closed = false;
        while (i < n) {
          const char d = statement[i];
          if (d == '"') {
            closed = true;
            ++i;
            break;
          }
          if (d == '\\' && i + 1 < n) {
            const char e = statement[i + 1];
            if (e == '"' || e == '\\') {
              word.text += e;
              i += 2;
              continue;
            }
            if (e == 't' || e == 'n') {
              word.text += e == 't' ? '\t' : '\n';
              i += 2;
              continue;
            }
          }
          // A backslash before any other character stays: "C:\dir" is unchanged, while the \n in
          // "C:\new" becomes a line feed.
          word.text += d;
          ++i;
        }
        if (!closed) {
          *error = "unclosed \" quote";
          return false;
        }
        // Tells an empty quoted value from no value, and a quoted word from a bare one with the
        // same text.
        word.quoted = true;
      } else {
        word.text += c;
        ++i;
      }
    }
    words->push_back(std::move(word));
  }
  return true;
}

std::string quoteWord(const std::string& value) {
  bool plain = !value.empty();
  for (char c : value) {
    // A backslash alone needs no quotes, since splitWords() takes it literally outside them.
    if (isBlank(c) || c == '"' || c == '\'' || c == ';' || c == '=' || c == '@') plain = false;
  }
  // Only a leading # would start a comment; a#b can stay bare.
  if (!value.empty() && value[0] == '#') plain = false;
  if (plain) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string asciiLower(std::string text) {
  for (char& c : text) {
    // Bytes outside A to Z, including those of multibyte UTF-8 characters, pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

}  // namespace tabulo::shell
