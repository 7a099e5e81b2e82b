// browse: a window of the raw table.
#include <utility>

#include "commands/row_window.h"
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

// The parameters come from the shared declareRowWindow; only the wording for the field list is
// specific to this command.
int32_t declareBrowse(DescriptorRegistrar& r) {
  declareRowWindow(r,
                   u"A list of field names that Tabulo.Browse should return. These can be in any "
                   u"order and fields can be repeated (if necessary). An empty field list (\"\") "
                   u"will return all fields in the order they appear in the tabulo.  "
                   u"Unrecognized field names will be ignored.");
  return 0;
}

int32_t invokeBrowse(TableEngine& engine, CommandCall& call) {
  WideString text;
  const int32_t code = engine.browse(call.getInput(u"Start"), call.getInput(u"Count"),
                                     call.getInput(u"FieldList"), &text);
  // The output is set only on code 0, so a failed call delivers no Result from here. The text can
  // be a large window of the table and is not needed afterwards, so it is handed over with a move.
  if (code == 0) call.setOutput(u"Result", std::move(text));
  return code;
}

}  // namespace

const CommandDefinition kBrowseCommand = {
    u"browse", declareBrowse,
    u"Provides random access to the raw tabulo data without requiring a search to be performed.",
    invokeBrowse, 0};

}  // namespace tabulo
