// The constant description of one command: what its two registrars are
// constructed with. Each command file defines one; the module's lifetime
// object registers them in a fixed order (search_commands.h).
#ifndef TABULO_COMMANDS_COMMAND_DEFINITION_H_
#define TABULO_COMMANDS_COMMAND_DEFINITION_H_

#include <cstdint>

#include "framework/command_registry.h"

namespace tabulo {

struct CommandDefinition {
  const char16_t* name;
  DescriptorRegistrar::DeclareFunction declare;
  const char16_t* description;
  CommandInvoker invoker;
  int32_t async;
};

// Messages shared by several commands; a code has one message module-wide.
inline constexpr const char16_t* kFieldNotFoundMessage =
    u"The specified field is not found in the header row of the tabulo.";
inline constexpr const char16_t* kBadMatchTypeMessage =
    u"The matchType must be \"Exact\" or \"Partial\".";
inline constexpr const char16_t* kBadRangeMessage =
    u"Bad browse range.  The start parameter must be at least 0, and the count parameter must "
    u"be at least 1.";

// Direction and optionality of a declared parameter.
inline constexpr int32_t kIn = 0;
inline constexpr int32_t kOut = 1;
inline constexpr int32_t kRequired = 0;
inline constexpr int32_t kOptional = 1;

}  // namespace tabulo

#endif  // TABULO_COMMANDS_COMMAND_DEFINITION_H_
