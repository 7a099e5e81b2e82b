// fields: the header row.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

int32_t declareFields(DescriptorRegistrar& r) {
  r.declareParameter(u"result",
                     u"A string containing the field names (tab delimited) from the header row of "
                     u"the tabulo file.",
                     0, kOut, kRequired, u"", u"");
  return 0;
}

// fieldsText gives finished text and no status code, so there is nothing to check and the command
// returns 0 once the output is set.
int32_t invokeFields(TableEngine& engine, CommandCall& call) {
  call.setOutput(u"Result", engine.fieldsText());
  return 0;
}

}  // namespace

// A namespace-scope const is local to its file by default. The extern declaration in
// search_commands.h is what lets the registration table link to this definition.
const CommandDefinition kFieldsCommand = {
    u"fields", declareFields, u"Returns the header row (field list) from the tabulo file.",
    invokeFields, 0};

}  // namespace tabulo
