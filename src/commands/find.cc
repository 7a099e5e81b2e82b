// find: applies the criteria to every row.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"
#include "framework/thread_registry.h"

namespace tabulo {
namespace {

// Takes no parameters, since the criteria are already held by the engine.
int32_t declareFind(DescriptorRegistrar&) { return 0; }

// The engine gets the address of the module's stop flag, so a long search can end early when the
// module stops. Its code is returned unchanged.
int32_t invokeFind(TableEngine& engine, CommandCall&) { return engine.find(&moduleStopping()); }

}  // namespace

const CommandDefinition kFindCommand = {
    u"find", declareFind,
    u"Find the rows that match the search criteria specified using Tabulo.Criteria.", invokeFind,
    0};

}  // namespace tabulo
