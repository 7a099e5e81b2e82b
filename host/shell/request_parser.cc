#include "host/shell/request_parser.h"
#include "host/utf8_text.h"

#include <algorithm>

namespace tabulo::shell {

using host::Text;

namespace {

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

}  // namespace

std::string usageLine(const host::CommandInfo& command) {
  std::string line = host::toUtf8(command.name);
  for (const host::ParameterInfo* input : command.inputs()) {
    line += input->required ? " " : " [";
    line += upper(input->name);
    if (!input->required) line += ']';
  }
  return line;
}

bool parseRequest(const std::vector<Word>& words, const host::Manifest& manifest,
                  const Text& currentAlias, ParsedRequest* out, std::string* error) {
  *out = ParsedRequest();
  if (words.empty() || words[0].named) {
    *error = "expected a command";
    return false;
  }
  const Text head = host::fromUtf8(words[0].text);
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
  std::vector<const Word*> plain;
  for (size_t i = 1; i < words.size(); ++i) {
    const Word& word = words[i];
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

  std::vector<const host::ParameterInfo*> open;
  if (command != nullptr) {
    for (const host::ParameterInfo* input : command->inputs()) {
      if (std::find(named.begin(), named.end(), input) == named.end()) open.push_back(input);
    }
  } else if (!plain.empty()) {
    *error = "unknown command '" + commandName +
             "' (see .help); give its parameters as NAME=VALUE";
    return false;
  }
  if (plain.size() > open.size()) {
    *error = command->inputs().empty() ? commandName + " takes no values"
                                       : "too many values for " + usageLine(*command);
    return false;
  }

  // Parameters go out in the order they were written.
  size_t nextPlain = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    const Word& word = words[i];
    if (word.named) {
      const host::ParameterInfo* parameter =
          command != nullptr ? command->parameter(host::fromUtf8(word.name)) : nullptr;
      const Text name = parameter != nullptr ? parameter->name : host::fromUtf8(word.name);
      request.parameters.emplace_back(name, host::fromUtf8(word.text));
    } else if (nextPlain < plain.size() && plain[nextPlain] == &word) {
      request.parameters.emplace_back(open[nextPlain]->name, host::fromUtf8(word.text));
      ++nextPlain;
    }
  }
  return true;
}

}  // namespace tabulo::shell
