// Commands that exist only in test builds, to reach the framework's failure
// paths: exceptions, an asynchronous-only binding, slow and chatty commands.
#ifndef TABULO_COMMANDS_TEST_COMMANDS_H_
#define TABULO_COMMANDS_TEST_COMMANDS_H_

#include "commands/command_definition.h"

namespace tabulo {

// A list ended by an entry with a null name; null in release builds.
const CommandDefinition* testCommands();

}  // namespace tabulo

#endif  // TABULO_COMMANDS_TEST_COMMANDS_H_
