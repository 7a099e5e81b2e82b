// reset: removes all criteria and the result set.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

int32_t declareReset(DescriptorRegistrar&) { return 0; }

int32_t invokeReset(TableEngine& engine, CommandCall&) { return engine.reset(); }

}  // namespace

const CommandDefinition kResetCommand = {
    u"reset", declareReset,
    u"Call this before each new search to make sure all rows are included in the result set.",
    invokeReset, 0};

}  // namespace tabulo
