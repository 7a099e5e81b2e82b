// CommandBinding: what the binding registry holds for a command name, the
// function that runs the command and whether it runs asynchronously.
#ifndef TABULO_REGISTRY_COMMAND_BINDING_H_
#define TABULO_REGISTRY_COMMAND_BINDING_H_

#include <cstdint>

#include "foundation/wide_string.h"

namespace tabulo {

class TableEngine;
class CommandCall;

// Runs a command on the alias's engine; the result is the call's return code.
using CommandInvoker = int32_t (*)(TableEngine& engine, CommandCall& call);

struct CommandBinding {
  WideString name;  // first unit lowercased, not trimmed
  CommandInvoker invoker = nullptr;
  int32_t async = 0;
};

}  // namespace tabulo

#endif  // TABULO_REGISTRY_COMMAND_BINDING_H_
