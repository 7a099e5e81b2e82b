// The command registry's records and its static registrars.
//
// Every command is made known twice, by two registrar objects that the
// module's lifetime object constructs in a fixed order:
//  - a DescriptorRegistrar builds and owns the command's CommandDescriptor
//    (description, parameters, error codes) and registers it under the
//    command name upper-cased (not trimmed);
//  - a BindingRegistrar records the CommandBinding (invoker, async flag)
//    under the command name trimmed and upper-cased.
// declareError also stores the code's message in the module-wide error
// registry, where the message declared last wins.
//
// After start-up the registries are only read. Descriptors never change after
// registration and are read without a lock; bindings are copied out of their
// registry under its mutex.
#ifndef TABULO_FRAMEWORK_COMMAND_REGISTRY_H_
#define TABULO_FRAMEWORK_COMMAND_REGISTRY_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/wide_string.h"
#include "registry/command_binding.h"

namespace tabulo {

struct CommandDescriptor;

struct ParameterDescriptor {
  const CommandDescriptor* owner = nullptr;
  WideString name;          // first unit lowercased
  WideString description;
  int32_t filespec = 0;     // non-zero: a file path, rewritten by monikers
  int32_t direction = 0;    // 0 in, 1 out, others stored unchanged
  int32_t optional = 0;     // exactly 1 supplies defaultValue
  WideString defaultValue;
  WideString values;        // allowed values, comma-separated; informational
};

struct CommandError {
  const CommandDescriptor* owner = nullptr;
  int32_t code = 0;
  WideString message;
};

struct CommandDescriptor {
  WideString name;  // first unit lowercased
  WideString description;
  WideString replacement;
  WideString deprecated;
  WideString added;
  int32_t excludedfromas3 = 0;
  int32_t hidden = 0;
  std::vector<std::unique_ptr<ParameterDescriptor>> parameters;  // declaration order
  std::vector<std::unique_ptr<CommandError>> errors;             // declaration order
};

class DescriptorRegistrar {
 public:
  using DeclareFunction = int32_t (*)(DescriptorRegistrar& registrar);

  DescriptorRegistrar(const char16_t* name, DeclareFunction declare,
                      const char16_t* description);
  ~DescriptorRegistrar();
  DescriptorRegistrar(const DescriptorRegistrar&) = delete;
  DescriptorRegistrar& operator=(const DescriptorRegistrar&) = delete;

  // Both return the number declared so far for this command, this one
  // included. Only the declare function calls them.
  int32_t declareParameter(const char16_t* name, const char16_t* description,
                           int32_t filespec, int32_t direction, int32_t optional,
                           const char16_t* defaultValue, const char16_t* values);
  int32_t declareError(int32_t code, const char16_t* message);

  const CommandDescriptor& descriptor() const { return *descriptor_; }

 private:
  std::unique_ptr<CommandDescriptor> descriptor_;
};

class BindingRegistrar {
 public:
  BindingRegistrar(const char16_t* name, CommandInvoker invoker, int32_t async);
  ~BindingRegistrar();
  BindingRegistrar(const BindingRegistrar&) = delete;
  BindingRegistrar& operator=(const BindingRegistrar&) = delete;
};

// The name with its first code unit lowercased (A-Z only).
WideString withLowerFirstUnit(const WideString& name);

// Look-ups by command name (trimmed and upper-cased), each under the
// registry's mutex.
std::optional<CommandBinding> findBinding(const WideString& commandName);
const CommandDescriptor* findDescriptor(const WideString& commandName);

// The filespec flag of the first parameter whose name equals `parameterName`
// ignoring case; 0 when there is none.
int32_t isFilespec(const CommandDescriptor& descriptor, const WideString& parameterName);

}  // namespace tabulo

#endif  // TABULO_FRAMEWORK_COMMAND_REGISTRY_H_
