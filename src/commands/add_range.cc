// addRange: a text or numeric range criterion on one field.
#include "commands/search_commands.h"
#include "engine/table_engine.h"
#include "framework/command_call.h"

namespace tabulo {
namespace {

// The fieldName and exclusive parameters and both error codes match addPattern's in name and
// number, but are declared here again, so a shared change has to be made in both places.
int32_t declareAddRange(DescriptorRegistrar& r) {
  r.declareParameter(u"fieldName", u"Name of the field you are defining the search criteria for.",
                     0, kIn, kRequired, u"", u"");
  r.declareParameter(u"lowValue", u"Low value for range.", 0, kIn, kRequired, u"", u"");
  r.declareParameter(u"highValue", u"High value for range.", 0, kIn, kRequired, u"", u"");
  // The choice matters for numbers of different length: compared as text "10" comes before "9",
  // compared as numbers it comes after.
  r.declareParameter(u"matchType",
                     u"Type of match desired.  Use TXTRange to compare strings and NUMRange to "
                     u"perform numeric comparisons of the field contents against LowValue and "
                     u"HighValue.",
                     0, kIn, kOptional, u"TXTRange", u"TXTRange,NUMRange");
  r.declareParameter(u"exclusive",
                     u"Set this to 'true' if the field must match the pattern. If you set this "
                     u"value to 'false', the row will be included if the pattern matches the "
                     u"field contents but it won't be excluded if it doesn't match.",
                     0, kIn, kOptional, u"true", u"true,false");
  r.declareError(2, kFieldNotFoundMessage);
  r.declareError(3, kBadMatchTypeMessage);
  return 0;
}

// Both bounds are passed on as texts, whatever the match type, so any conversion to numbers is
// left to the engine. C++ does not fix the order in which these getInput calls run, so none may
// depend on another.
int32_t invokeAddRange(TableEngine& engine, CommandCall& call) {
  return engine.addRange(call.getInput(u"FieldName"), call.getInput(u"LowValue"),
                         call.getInput(u"HighValue"), call.getInput(u"MatchType"),
                         call.getInput(u"Exclusive"));
}

}  // namespace

const CommandDefinition kAddRangeCommand = {
    u"addRange", declareAddRange,
    u"Define search criteria for a given field.  This determines if the row should be included in "
    u"the result set or not based on whether the field contents are between the specified low and "
    u"high range values.",
    invokeAddRange, 0};

}  // namespace tabulo
