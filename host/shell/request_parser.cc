/*
 * Turns the words of one statement into a request for the plugin, checked against the manifest as
 * far as the command is known there. The first word gives alias and command; the others are sorted
 * into named values, plain values and a return target. Plain values fill the inputs that no named
 * value took, so the words are walked twice: once to learn the names, once to build the parameters
 * in written order. Errors stop the parse, while doubtful values only add a warning.
 */
#include "host/shell/request_parser.h"
#include "host/utf8_text.h"

#include <algorithm>

namespace tabulo::shell {

using host::Text;

namespace {

// Changes ASCII letters only. The bytes of other characters in UTF-8 lie outside a to z, so they
// pass unharmed.
std::string upper(const Text& name) {
  std::string out = host::toUtf8(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::string parameterList(const host::CommandInfo& command) {
  std::string out;
  for (const host::ParameterInfo& p : command.parameters) {
    out += (out.empty() ? "" : ", ") + host::toUtf8(p.name);
  }
  return out.empty() ? "none" : out;
}

Text trimBlanks(const Text& text) {
  size_t from = 0;
  size_t to = text.size();
  while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
  while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
  return text.substr(from, to - from);
}

// An optional sign and at least one digit, nothing else.
bool isWholeNumber(const Text& text) {
  // `i` is the place of the first digit. "+20" passes; "", "-" and "2.5" do not, the first two
  // because nothing is left after the sign.
  size_t i = !text.empty() && (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
  }
  return true;
}

// Matches the list in this order only, true before false, in any case of letters.
bool isTrueOrFalse(const std::vector<Text>& allowed) {
  return allowed.size() == 2 && host::equalsNoCase(allowed[0], u"true") &&
         host::equalsNoCase(allowed[1], u"false");
}

}  // namespace

std::string usageLine(const host::CommandInfo& command) {
  std::string line = host::toUtf8(command.name);
  for (const host::ParameterInfo* input : command.inputs()) {
    // A required input `title` and an optional `limit` of a command `find` give "find TITLE
    // [LIMIT]".
    line += input->required ? " " : " [";
    line += upper(input->name);
    if (!input->required) line += ']';
  }
  return line;
}

// Resets `out` first, so after false it may be partly filled and only `error` counts. True does
// not mean the command is known: `command` stays null for an unknown one given no plain values. A
// required input left out is not refused here.
bool parseRequest(const std::vector<Word>& words, const host::Manifest& manifest,
                  const Text& currentAlias, ParsedRequest* out, std::string* error) {
  *out = ParsedRequest();
  if (words.empty() || words[0].named) {
    *error = "expected a command";
    return false;
  }
  const Text head = host::fromUtf8(words[0].text);
  // The first dot divides: "a.b.c" is command "b.c" of alias "a". The current alias matters only
  // without a dot.
  const size_t dot = head.find(u'.');
  host::Request& request = out->request;
  if (dot != Text::npos) {
    request.alias = head.substr(0, dot);
    request.command = head.substr(dot + 1);
  } else {
    if (currentAlias.empty()) {
      *error = "no current alias: write ALIAS." + words[0].text + " or choose one with .use ALIAS";
      return false;
    }
    request.alias = currentAlias;
    request.command = head;
  }
  const host::CommandInfo* command = manifest.command(request.command);
  out->command = command;
  const std::string commandName = host::toUtf8(request.command);

  // Named values first, so that plain values fill what is left.
  std::vector<const host::ParameterInfo*> named;
  // Points into `words`, so the second pass can recognise a plain word by its address.
  std::vector<const Word*> plain;
  for (size_t i = 1; i < words.size(); ++i) {
    const Word& word = words[i];
    // Only a bare word counts: "@rc" in quotes is a plain value. A lone @ gives an empty target
    // that still counts as given, and of several targets the last one stays.
    if (!word.named && !word.quoted && !word.text.empty() && word.text[0] == '@') {
      request.returnTarget = host::fromUtf8(word.text.substr(1));
      out->returnTargetGiven = true;
      continue;
    }
    if (!word.named) {
      plain.push_back(&word);
      continue;
    }
    if (command != nullptr) {
      const host::ParameterInfo* parameter = command->parameter(host::fromUtf8(word.name));
      if (parameter == nullptr) {
        *error = commandName + " has no parameter '" + word.name + "' (parameters: " +
                 parameterList(*command) + "); quote a value that holds '='";
        return false;
      }
      named.push_back(parameter);
    }
  }

  // The inputs still free, in manifest order. With inputs a, b, c and the words `b=1 x y`, a and c
  // are open, so x goes to a and y to c.
  std::vector<const host::ParameterInfo*> open;
  if (command != nullptr) {
    for (const host::ParameterInfo* input : command->inputs()) {
      if (std::find(named.begin(), named.end(), input) == named.end()) open.push_back(input);
    }
  } else if (!plain.empty()) {
    *error = "unknown command '" + commandName + "' (see .help)";
    return false;
  }
  // `command` cannot be null here: more plain values than open inputs means there is a plain
  // value, and an unknown command with one has already returned.
  if (plain.size() > open.size()) {
    *error = command->inputs().empty() ? commandName + " takes no values"
                                       : "too many values for " + usageLine(*command);
    return false;
  }

  // Parameters go out in the order they were written; a value the plugin
  // would read otherwise than typed is warned of, and goes out all the same.
  // Only where the plugin reads silently: a yes/no value it takes as false
  // unless it says true, a number of which it reads the leading digits.
  // (An empty value stands for the default; a value outside another list
  // of allowed ones gets the plugin's own error.)
  auto check = [&](const host::ParameterInfo* parameter, const Text& value) {
    // The parameter is null when the command is unknown, and then there is nothing to compare
    // with.
    if (parameter == nullptr || parameter->output) return;
    const Text trimmed = trimBlanks(value);
    if (trimmed.empty()) return;
    const std::string shown = "'" + host::toUtf8(value) + "' for " + host::toUtf8(parameter->name);
    if (isTrueOrFalse(parameter->allowedValues)) {
      for (const Text& allowed : parameter->allowedValues) {
        if (host::equalsNoCase(trimmed, allowed)) return;
      }
      std::string accepted;
      for (const Text& allowed : parameter->allowedValues) {
        accepted += (accepted.empty() ? "" : ", ") + host::toUtf8(allowed);
      }
      out->warnings.push_back(shown + " is none of " + accepted +
                              "; it goes out as typed, and the plugin may read it otherwise");
    } else if (isWholeNumber(parameter->defaultValue) && !isWholeNumber(trimmed)) {
      // A whole number as default marks the parameter as numeric: with a default of 20, "2.5" is
      // warned of and " 5 " is not, since blanks are trimmed for the test.
      out->warnings.push_back(shown +
                              " is not a whole number; it goes out as typed, and the plugin reads "
                              "only the digits it begins with");
    }
  };
  // Counts the plain values used so far and indexes `plain` and `open` alike; the size check above
  // keeps it in range for both. A return target matches neither branch below and is passed over.
  size_t nextPlain = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    const Word& word = words[i];
    if (word.named) {
      const host::ParameterInfo* parameter =
          command != nullptr ? command->parameter(host::fromUtf8(word.name)) : nullptr;
      // A known parameter goes out under the manifest's spelling of its name, one of an unknown
      // command as typed.
      const Text name = parameter != nullptr ? parameter->name : host::fromUtf8(word.name);
      request.parameters.emplace_back(name, host::fromUtf8(word.text));
      check(parameter, request.parameters.back().second);
    } else if (nextPlain < plain.size() && plain[nextPlain] == &word) {
      request.parameters.emplace_back(open[nextPlain]->name, host::fromUtf8(word.text));
      check(open[nextPlain], request.parameters.back().second);
      ++nextPlain;
    }
  }
  return true;
}

}  // namespace tabulo::shell
