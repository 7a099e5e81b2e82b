#include "host/shell/help_text.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "host/shell/request_parser.h"
#include "host/utf8_text.h"

namespace tabulo::shell {

using host::toUtf8;

namespace {

const MetaCommandHelp kMetaCommands[] = {
    {".help [COMMAND]", "this overview, or one command in full"},
    {".use ALIAS", "send requests without an alias to ALIAS (loaded when it is not)"},
    {".load ALIAS", "give ALIAS a fresh instance (an existing one is replaced) and use it"},
    {".unload [ALIAS]", "destroy the instance of ALIAS (default: the current alias)"},
    {".aliases", "list the loaded aliases; * marks the current one"},
    {".async on|off", "send requests asynchronously; events print as they arrive (scripts: at .wait)"},
    {".wait", "wait for the asynchronous requests still running and print their events"},
    {".timer on|off", "print the time each request takes"},
    {".moniker [NAME FOLDER]", "let file paths begin with NAME for FOLDER; alone: list them"},
    {".properties", "the plugin's properties"},
    {".show", "the current alias, its table, the criteria sent since its last load or reset, "
              "what was found and the row limit"},
    {".echo on|off", "print each statement before running it"},
    {".print TEXT", "print TEXT"},
    {".quit", "leave the shell (also .exit, or end of input)"},
    {nullptr, nullptr},
};

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// The first sentence: up to the first full stop that ends a word.
std::string summaryOf(const std::string& description) {
  for (size_t at = description.find('.'); at != std::string::npos;
       at = description.find('.', at + 1)) {
    if (at + 1 == description.size() || description[at + 1] == ' ') {
      return description.substr(0, at + 1);
    }
  }
  return description;
}

// The summary of a command: its first sentence, or all of its description
// when another command's begins with the same sentence.
std::string summaryOf(const host::Manifest& manifest, const host::CommandInfo& command) {
  const std::string first = summaryOf(toUtf8(command.description));
  for (const host::CommandInfo& other : manifest.commands()) {
    if (&other != &command && summaryOf(toUtf8(other.description)) == first) {
      return toUtf8(command.description);
    }
  }
  return first;
}

std::string quoted(const std::string& value) {
  return value.empty() ? std::string("empty") : "\"" + value + "\"";
}

std::string joined(const std::vector<host::Text>& values, const char* separator) {
  std::string out;
  for (const host::Text& v : values) out += (out.empty() ? "" : separator) + toUtf8(v);
  return out;
}

// How a parameter is declared, in words: "in, required", "in, default "0"",
// "out".
std::string declaration(const host::ParameterInfo& p) {
  if (p.output) return "out";
  std::string text = "in, ";
  text += p.hasDefault ? "default " + quoted(toUtf8(p.defaultValue)) : std::string("required");
  if (!p.allowedValues.empty()) text += ", one of " + joined(p.allowedValues, ", ");
  if (p.filespec) text += ", a file path";
  return text;
}

// Markdown: characters that would start markup are escaped.
std::string markdown(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '*' || c == '_' || c == '|' || c == '<' || c == '>' || c == '`' ||
        c == '[' || c == ']') {
      out += '\\';
    }
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

std::string code(const std::string& text) { return "`" + text + "`"; }

std::string anchor(const std::string& name) {
  std::string out;
  for (char c : name) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return out;
}

std::vector<const host::CommandInfo*> sortedCommands(const host::Manifest& manifest) {
  std::vector<const host::CommandInfo*> commands;
  for (const host::CommandInfo& c : manifest.commands()) {
    if (!c.hidden) commands.push_back(&c);
  }
  std::sort(commands.begin(), commands.end(), [](const auto* a, const auto* b) {
    return anchor(toUtf8(a->name)) < anchor(toUtf8(b->name));
  });
  return commands;
}

}  // namespace

const MetaCommandHelp* metaCommands() { return kMetaCommands; }

std::string wrapText(const std::string& text, size_t width, size_t indent, size_t firstIndent) {
  std::string out(firstIndent, ' ');
  size_t column = firstIndent;
  bool lineHasWord = false;
  for (const std::string& word : wordsOf(text)) {
    if (lineHasWord && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      lineHasWord = false;
    }
    if (lineHasWord) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineHasWord = true;
  }
  return out + "\n";
}

namespace {

// `prefix`, then `text` wrapped to `width` and indented under its start.
std::string hangingWrap(const std::string& prefix, const std::string& text, size_t width) {
  const std::string body = wrapText(text, width, prefix.size(), prefix.size());
  return prefix + body.substr(prefix.size());
}

}  // namespace

std::string overviewHelp(const host::Manifest& manifest, const std::string& currentAlias,
                         int width) {
  const size_t w = static_cast<size_t>(std::max(width, 40));
  std::string out;
  out += "Requests: [ALIAS.]COMMAND [VALUE...] [NAME=VALUE...] [@TARGET]\n";
  out += wrapText(
      "Plain values fill the command's inputs in the order shown below; NAME=VALUE sets one by "
      "name. Quote values with blanks: \"a b\". A \" inside double quotes is written \\\" "
      "(\"The \\\"Best\\\" Widget\"), or the value goes in single quotes, which take "
      "everything literally ('The \"Best\" Widget'); a doubled \"\" is no escape here. "
      "Outputs are routed for you; @TARGET names the "
      "return target of an asynchronous request. Several statements may share a line, "
      "separated by ';'.",
      w, 2, 2);
  out += "  Current alias: " + (currentAlias.empty() ? std::string("none") : currentAlias) + "\n";
  out += "\nCommands of " + toUtf8(manifest.pluginName()) +
         " (.help COMMAND for parameters and errors):\n";
  for (const host::CommandInfo* command : sortedCommands(manifest)) {
    out += "  " + usageLine(*command) + "\n";
    out += wrapText(summaryOf(manifest, *command), w, 6, 6);
  }
  out += "\nShell commands:\n";
  size_t usageWidth = 0;
  for (const MetaCommandHelp* m = kMetaCommands; m->usage != nullptr; ++m) {
    usageWidth = std::max(usageWidth, std::string(m->usage).size());
  }
  for (const MetaCommandHelp* m = kMetaCommands; m->usage != nullptr; ++m) {
    std::string usage = m->usage;
    usage.resize(usageWidth, ' ');
    out += hangingWrap("  " + usage + "  ", m->summary, w);
  }
  return out;
}

std::string metaCommandHelp(const std::string& name, int width) {
  const size_t w = static_cast<size_t>(std::max(width, 40));
  for (const MetaCommandHelp* m = kMetaCommands; m->usage != nullptr; ++m) {
    const std::string usage = m->usage;
    const std::string command = usage.substr(0, usage.find(' '));
    if (command != name && !(name == ".exit" && command == ".quit")) continue;
    std::string summary = m->summary;
    if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(summary[0]));
    return usage + "\n\n" + wrapText(summary + ".", w, 2, 2);
  }
  return std::string();
}

std::string commandHelp(const host::Manifest& manifest, const host::CommandInfo& command,
                        int width) {
  const size_t w = static_cast<size_t>(std::max(width, 40));
  std::string out = usageLine(command) + "\n\n";
  out += wrapText(toUtf8(command.description), w, 2, 2);
  if (command.async) out += "  It can only be called asynchronously.\n";
  if (!command.parameters.empty()) {
    out += "\nParameters:\n";
    size_t nameWidth = 0;
    for (const host::ParameterInfo& p : command.parameters) {
      nameWidth = std::max(nameWidth, p.name.size());
    }
    for (const host::ParameterInfo& p : command.parameters) {
      std::string name = toUtf8(p.name);
      name.resize(nameWidth, ' ');
      out += "  " + name + "  (" + declaration(p) + ")\n";
      std::string description = toUtf8(p.description);
      if (p.output) description += " Routed to the shell unless NAME=TARGET is given.";
      out += wrapText(description, w, 4, 4);
    }
  }
  if (!command.errors.empty()) {
    out += "\nErrors:\n";
    for (int32_t code : command.errors) {
      const host::Text* message = manifest.errorMessage(code);
      const std::string label = "  " + std::to_string(code) + "  ";
      out += hangingWrap(label, message ? toUtf8(*message) : std::string(), w);
    }
  }
  return out;
}

std::string referenceMarkdown(const host::Manifest& manifest, const PluginFacts& facts) {
  std::string out;
  out += "# " + facts.name + " command reference\n\n";
  out += "<!-- Generated by `tabulo-shell --reference` from the plugin's manifest; "
         "do not edit. -->\n\n";
  out += markdown(facts.name) + " " + markdown(facts.version) + " by " + markdown(facts.author) +
         ": " + markdown(facts.description) + "\n\n";
  out += "A host sends each command to an instance alias, as `ALIAS.COMMAND` followed by the "
         "parameters as name and value pairs. Names match in any letter case. An output "
         "parameter is given the name under which the caller wants to receive the output. "
         "In `tabulo-shell` a request is written `[ALIAS.]COMMAND [VALUE...] [NAME=VALUE...]`: "
         "plain values fill the inputs in the order listed here, and outputs are routed "
         "automatically.\n\n";
  out += "The descriptions, summaries and messages below are the plugin's own published "
         "texts, word for word as its manifest gives them to every host; they keep the words "
         "of their time (the callers they name, commands written as `Tabulo.Find`). What the "
         "module does is told in `tables-and-searching.md` and `host-integration.md`, which "
         "prevail where a text here says otherwise.\n\n";

  const auto commands = sortedCommands(manifest);
  out += "| Command | Shell form | Summary |\n|---|---|---|\n";
  for (const host::CommandInfo* c : commands) {
    const std::string name = toUtf8(c->name);
    out += "| [" + code(name) + "](#" + anchor(name) + ") | " + code(usageLine(*c)) + " | " +
           markdown(summaryOf(manifest, *c)) + " |\n";
  }

  for (const host::CommandInfo* c : commands) {
    out += "\n## " + toUtf8(c->name) + "\n\n";
    out += markdown(toUtf8(c->description)) + "\n\n";
    if (c->async) out += "Only asynchronous calls are accepted.\n\n";
    out += "Shell form: " + code(usageLine(*c)) + "\n\n";
    if (c->parameters.empty()) {
      out += "No parameters.\n";
    } else {
      out += "| Parameter | Declared | Description |\n|---|---|---|\n";
      for (const host::ParameterInfo& p : c->parameters) {
        out += "| " + code(toUtf8(p.name)) + " | " + markdown(declaration(p)) + " | " +
               markdown(toUtf8(p.description)) + " |\n";
      }
    }
    if (!c->errors.empty()) {
      out += "\nErrors:\n\n";
      for (int32_t e : c->errors) {
        const host::Text* message = manifest.errorMessage(e);
        out += "- " + std::to_string(e) + ": " + (message ? markdown(toUtf8(*message)) : "") + "\n";
      }
    }
  }

  out += "\n## Return codes\n\n";
  out += "Every call returns 0 on success, a command's own code from the table below, or a "
         "framework code (negative).\n\n";
  out += "| Code | Message |\n|---|---|\n";
  // The plugin's own codes ascending, then the framework's from -1 down.
  auto errors = manifest.errors();
  std::stable_sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) {
    if ((a.first > 0) != (b.first > 0)) return a.first > 0;
    return a.first > 0 ? a.first < b.first : a.first > b.first;
  });
  for (const auto& [codeValue, message] : errors) {
    out += "| " + std::to_string(codeValue) + " | " + markdown(toUtf8(message)) + " |\n";
  }
  return out;
}

}  // namespace tabulo::shell
