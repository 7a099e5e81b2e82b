// Manifest: what a plugin says about itself in its "Plugin_Manifest"
// property, read back into records.
//
// The manifest is a small XML text: a root element, an element named after
// the plugin, an <errors> list (code and message) and a <commands> list
// (each command with its parameters). The module writes names with XML
// entities, descriptions, defaults and allowed values percent-encoded (each
// UTF-16 unit as its UTF-8 bytes), and control characters in defaults and
// allowed values as backslash escapes. parse() undoes all three, so every
// text here is as the plugin declared it.
//
// Reading is tolerant: unknown elements and attributes are skipped, and a
// text that is not a manifest gives an empty one.
#ifndef TABULO_HOST_MANIFEST_READER_H_
#define TABULO_HOST_MANIFEST_READER_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "host/host_text.h"

namespace tabulo::host {

struct ParameterInfo {
  Text name;
  Text description;
  bool output = false;    // type="OUT": the caller passes a target name
  bool filespec = false;  // a file path; folder monikers apply to it
  bool required = false;
  bool hasDefault = false;
  Text defaultValue;
  std::vector<Text> allowedValues;  // empty: any value
};

struct CommandInfo {
  Text name;
  Text description;
  bool async = false;  // may only be called asynchronously
  bool hidden = false;
  Text deprecated;
  Text replacement;
  std::vector<int32_t> errors;  // the command's own codes, ascending
  std::vector<ParameterInfo> parameters;  // declaration order

  // The parameter of that name (ignoring case, trimmed), or null.
  const ParameterInfo* parameter(std::u16string_view name) const;
  // Inputs in declaration order: the order of positional values.
  std::vector<const ParameterInfo*> inputs() const;
  std::vector<const ParameterInfo*> outputs() const;
};

class Manifest {
 public:
  static Manifest parse(std::u16string_view xml);

  const Text& pluginName() const { return pluginName_; }
  // In manifest order.
  const std::vector<CommandInfo>& commands() const { return commands_; }
  // The command of that name (ignoring case, trimmed), or null.
  const CommandInfo* command(std::u16string_view name) const;
  // (code, message) in manifest order: the plugin's codes, then the
  // framework's -1 to -6.
  const std::vector<std::pair<int32_t, Text>>& errors() const { return errors_; }
  // The message for a code, or null.
  const Text* errorMessage(int32_t code) const;

 private:
  Text pluginName_;
  std::vector<CommandInfo> commands_;
  std::vector<std::pair<int32_t, Text>> errors_;
};

// The three text forms of the manifest, undone (exposed for tests).
Text decodeXmlName(std::u16string_view text);
Text decodePercent(std::u16string_view text);
Text decodeControls(std::u16string_view text);

}  // namespace tabulo::host

#endif  // TABULO_HOST_MANIFEST_READER_H_
