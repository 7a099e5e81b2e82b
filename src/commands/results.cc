// results: a window of the result set of the last find.
#include <utility>

#include "commands/row_window.h"
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

int32_t declareResults(DescriptorRegistrar& r) {
  // Only the field list's description is specific to this command. The window parameters and error
  // 4 come from the shared helper, so a change there also changes browse.
  declareRowWindow(r,
                   u"A list of field names that Tabulo.Results should return. These can be in any "
                   u"order and fields can be repeated (if necessary). An empty field list (\"\") "
                   u"will return all fields in the order they appear in the tabulo.  "
                   u"Unrecognized field names will be ignored.");
  return 0;
}

int32_t invokeResults(TableEngine& engine, CommandCall& call) {
  WideString text;
  const int32_t code = engine.results(call.getInput(u"Start"), call.getInput(u"Count"),
                                      call.getInput(u"FieldList"), &text);
  // The output is set only on success, so after a failure this command has not touched Result and
  // the caller gets just the code. The move hands the text over instead of copying it, and text is
  // not used afterwards.
  if (code == 0) call.setOutput(u"Result", std::move(text));
  return code;
}

}  // namespace

const CommandDefinition kResultsCommand = {
    u"results", declareResults, u"Retrieve the results of a call to Tabulo.Find.", invokeResults,
    0};

}  // namespace tabulo
