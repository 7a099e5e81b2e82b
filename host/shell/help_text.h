// Help texts built from the plugin's manifest: the shell's .help pages and
// the Markdown command reference (tabulo-shell --reference, which is
// docs/commands.md).
#ifndef TABULO_HOST_SHELL_HELP_TEXT_H_
#define TABULO_HOST_SHELL_HELP_TEXT_H_

#include <string>

#include "host/manifest_reader.h"

namespace tabulo::shell {

// The plugin's own description, from its properties.
struct PluginFacts {
  std::string name;
  std::string version;
  std::string author;
  std::string description;
};

// One dot command of the shell.
struct MetaCommandHelp {
  const char* usage;
  const char* summary;
};
// The shell's dot commands, ended by an entry with a null usage.
const MetaCommandHelp* metaCommands();

// .help: the request form, every command with its form and summary, the
// dot commands. Lines are wrapped to `width`.
std::string overviewHelp(const host::Manifest& manifest, const std::string& currentAlias,
                         int width);
// .help .NAME: the dot command's form and what it does; empty when the shell
// has no such command.
std::string metaCommandHelp(const std::string& name, int width);
// .help COMMAND: the command's form, description, parameters and errors.
std::string commandHelp(const host::Manifest& manifest, const host::CommandInfo& command,
                        int width);

std::string referenceMarkdown(const host::Manifest& manifest, const PluginFacts& facts);

// `text` broken into lines of at most `width` columns at blanks, every line
// after the first indented by `indent` blanks; each line ends in LF.
std::string wrapText(const std::string& text, size_t width, size_t indent, size_t firstIndent);

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_HELP_TEXT_H_
