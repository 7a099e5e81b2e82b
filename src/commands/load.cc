// load: reads a table file into the alias's engine.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"
#include "framework/thread_registry.h"

namespace tabulo {
namespace {

int32_t declareLoad(DescriptorRegistrar& r) {
  r.declareParameter(u"path",
                     u"A fully qualified path to the tabulo table. You can provide just the "
                     u"tabulo file name if it's an internal file in the root of the layout.",
                     1, kIn, kRequired, u"", u"");
  // invokeLoad returns the engine's code as it is, so this number has to stay equal to the one
  // engine.load gives for a file it cannot load.
  r.declareError(5, u"The specified file could not be loaded.");
  return 0;
}

int32_t invokeLoad(TableEngine& engine, CommandCall& call) {
  // The path goes to the engine as typed, without a check here. The stop flag goes along by
  // address so that a long load can end early when the module stops.
  return engine.load(call.getInput(u"path"), &moduleStopping());
}

}  // namespace

const CommandDefinition kLoadCommand = {
    u"load", declareLoad, u"Load a tabulo into memory in preparation for searching.", invokeLoad,
    0};

}  // namespace tabulo
