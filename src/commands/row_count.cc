// rowCount: the number of rows in the table.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

int32_t declareRowCount(DescriptorRegistrar& r) {
  r.declareParameter(u"result", u"The number of rows in the tabulo.", 0, kOut, kRequired, u"",
                     u"");
  return 0;
}

// The engine supplies the number as text and reports no status, so the code is 0 for a table of
// any size, including one without rows.
int32_t invokeRowCount(TableEngine& engine, CommandCall& call) {
  call.setOutput(u"Result", engine.rowCountText());
  return 0;
}

}  // namespace

const CommandDefinition kRowCountCommand = {
    u"rowCount", declareRowCount, u"Find out how many rows are in the tabulo.", invokeRowCount, 0};

}  // namespace tabulo
