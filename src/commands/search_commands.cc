/*
 * Holds the fixed registration table of the search commands as pointers to the definitions in the
 * individual command files.
 */
#include "commands/search_commands.h"

namespace tabulo {

const CommandDefinition* const* searchCommands() {
  // The list has no null end marker, so callers count with kSearchCommandCount. One entry too many
  // fails to compile, but one too few leaves a null pointer at the end.
  static const CommandDefinition* const kOrder[kSearchCommandCount] = {
      &kAddPatternCommand, &kAddRangeCommand, &kBrowseCommand,  &kFieldsCommand,
      &kFindCommand,       &kFoundCommand,    &kLoadCommand,    &kMaxRowsCommand,
      &kResetCommand,      &kResultsCommand,  &kRowCountCommand, &kUnloadCommand,
  };
  return kOrder;
}

}  // namespace tabulo
