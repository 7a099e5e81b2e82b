// The twelve search commands, in the order in which they are registered.
#ifndef TABULO_COMMANDS_SEARCH_COMMANDS_H_
#define TABULO_COMMANDS_SEARCH_COMMANDS_H_

#include "commands/command_definition.h"

namespace tabulo {

extern const CommandDefinition kAddPatternCommand;
extern const CommandDefinition kAddRangeCommand;
extern const CommandDefinition kBrowseCommand;
extern const CommandDefinition kFieldsCommand;
extern const CommandDefinition kFindCommand;
extern const CommandDefinition kFoundCommand;
extern const CommandDefinition kLoadCommand;
extern const CommandDefinition kMaxRowsCommand;
extern const CommandDefinition kResetCommand;
extern const CommandDefinition kResultsCommand;
extern const CommandDefinition kRowCountCommand;
extern const CommandDefinition kUnloadCommand;

inline constexpr int kSearchCommandCount = 12;
// Registration order: addPattern, addRange, browse, fields, find, found,
// load, maxRows, reset, results, rowCount, unload.
const CommandDefinition* const* searchCommands();

}  // namespace tabulo

#endif  // TABULO_COMMANDS_SEARCH_COMMANDS_H_
