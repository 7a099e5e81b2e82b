// unload: empties the alias's engine.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

int32_t declareUnload(DescriptorRegistrar&) { return 0; }

// unload reports no status, so the command returns 0 as soon as the engine is done.
int32_t invokeUnload(TableEngine& engine, CommandCall&) {
  engine.unload();
  return 0;
}

}  // namespace

const CommandDefinition kUnloadCommand = {
    u"unload", declareUnload, u"Free the space used by the currently loaded tabulo.", invokeUnload,
    0};

}  // namespace tabulo
