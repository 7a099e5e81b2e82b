// Turning a statement's words into a command request.
//
//   [ALIAS.]COMMAND [VALUE...] [NAME=VALUE...] [@TARGET]
//
// Without ALIAS the shell's current alias is used. NAME=VALUE sets a
// parameter by name (any letter case); plain values fill the command's input
// parameters that were not named, in declaration order. For an output
// parameter, NAME=VALUE names the target the output is delivered under;
// outputs left out are routed by the caller. @TARGET sets the return target
// (a bare @ leaves it empty). A command the manifest does not know is sent
// as it is, with named parameters only, so that the plugin can answer it.
#ifndef TABULO_HOST_SHELL_REQUEST_PARSER_H_
#define TABULO_HOST_SHELL_REQUEST_PARSER_H_

#include <string>
#include <vector>

#include "host/manifest_reader.h"
#include "host/request.h"
#include "host/shell/line_splitter.h"

namespace tabulo::shell {

struct ParsedRequest {
  host::Request request;
  const host::CommandInfo* command = nullptr;  // null: not in the manifest
  bool returnTargetGiven = false;
  // Values that go out as typed but that the plugin may read otherwise
  // than meant: one line each, naming the accepted values.
  std::vector<std::string> warnings;
};

// False with a message in *error when the words do not make a request.
bool parseRequest(const std::vector<Word>& words, const host::Manifest& manifest,
                  const host::Text& currentAlias, ParsedRequest* out, std::string* error);

// The shell's spelling of a command's inputs, e.g.
// "results [START] [COUNT] [FIELDLIST]".
std::string usageLine(const host::CommandInfo& command);

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_REQUEST_PARSER_H_
