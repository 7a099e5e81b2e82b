// maxRows: the default size of a results or browse window.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

int32_t declareMaxRows(DescriptorRegistrar& r) {
  // The default is text, like every input value, and is declared only here; the invoker does not
  // repeat the 100.
  r.declareParameter(u"number",
                     u"The maximum number of rows to return.  The minimum value for 'Number' is "
                     u"1.  Supplying a lower amount will result in the value being set to 1.",
                     0, kIn, kOptional, u"100", u"");
  return 0;
}

int32_t invokeMaxRows(TableEngine& engine, CommandCall& call) {
  // Hands the text over unparsed. The lower limit of 1 that the description promises is not
  // applied here, so it depends on engine.maxRows, whose code becomes the command's code.
  return engine.maxRows(call.getInput(u"Number"));
}

}  // namespace

const CommandDefinition kMaxRowsCommand = {
    u"maxRows", declareMaxRows,
    u"Limit the number of search results returned to protect us against cases where the search "
    u"returns too many rows for Flash to handle quickly.",
    invokeMaxRows, 0};

}  // namespace tabulo
