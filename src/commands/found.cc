// found: the size of the result set.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

int32_t declareFound(DescriptorRegistrar& r) {
  r.declareParameter(u"result", u"The number of rows that matched the search criteria.", 0, kOut,
                     kRequired, u"", u"");
  return 0;
}

// The count arrives already formatted as text and is passed on without conversion. An empty result
// set is not an error here: the code is 0 whatever the count.
int32_t invokeFound(TableEngine& engine, CommandCall& call) {
  call.setOutput(u"Result", engine.foundText());
  return 0;
}

}  // namespace

// External through the extern declaration in search_commands.h, which the registration table links
// against.
const CommandDefinition kFoundCommand = {
    u"found", declareFound,
    u"Find out how many rows matched the search criteria (size of the result set).", invokeFound,
    0};

}  // namespace tabulo
