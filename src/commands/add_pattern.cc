// addPattern: a wildcard or exact criterion on one field.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

// Required parameters pass empty texts in the last two places, while each optional one gives a
// value there and a comma-separated list that contains it.
int32_t declareAddPattern(DescriptorRegistrar& r) {
  r.declareParameter(u"fieldName", u"Name of the field you are defining the search criteria for.",
                     0, kIn, kRequired, u"", u"");
  r.declareParameter(u"pattern",
                     u"Pattern that you want to find. The pattern may include wildcard characters "
                     u"(*) that match 0 or more characters.",
                     0, kIn, kRequired, u"", u"");
  r.declareParameter(u"matchType",
                     u"Type of match desired. If you use exact, wildcard characters are treated as "
                     u"literals and the pattern must match the field value exactly. A partial "
                     u"match allows wildcards but works like an exact search if the pattern "
                     u"doesn't include wildcards.",
                     0, kIn, kOptional, u"Partial", u"Exact,Partial");
  // The value given here is "false", whereas addRange gives "true" for its parameter of the same
  // name. The two are declared separately, so a change to one does not reach the other.
  r.declareParameter(u"exclusive",
                     u"Set this to 'true' if the field must match the pattern. If you set this "
                     u"value to FALSE, the row will be included if the pattern matches the field "
                     u"contents but it won't be excluded if it doesn't match.",
                     0, kIn, kOptional, u"false", u"true,false");
  r.declareError(2, kFieldNotFoundMessage);
  r.declareError(3, kBadMatchTypeMessage);
  return 0;
}

// Does no checking of its own: the four texts go straight to the engine, whose return code becomes
// this function's result.
int32_t invokeAddPattern(TableEngine& engine, CommandCall& call) {
  return engine.addPattern(call.getInput(u"fieldName"), call.getInput(u"pattern"),
                           call.getInput(u"matchType"), call.getInput(u"exclusive"));
}

}  // namespace

// The functions above have internal linkage, so other sources reach them through this object.
// CommandRegistrations gives the declaring function to the descriptor registrar and the invoking
// one to the binding registrar, both under this name.
const CommandDefinition kAddPatternCommand = {
    u"addPattern", declareAddPattern,
    u"Define search criteria for a given field.  This determines if the row should be included in "
    u"the result set or not based on whether the field contents match the specified pattern.",
    invokeAddPattern, 0};

}  // namespace tabulo
