// The seven module-wide registries.
//
// They are created together by the first registrar (enterRegistries) and
// destroyed together after the last one (leaveRegistries), so they outlive
// every static object that uses them. registries() is null outside that
// span. Creation order: instance, binding, descriptor, property, attribute,
// error, moniker. Destruction order: instance (every loaded instance
// released), descriptor, binding, property, attribute, error, moniker.
//
// Each registry is a GuardedMap with its own mutex; see guarded_map.h for the
// rule that no thread holds two registry mutexes at once.
#ifndef TABULO_REGISTRY_REGISTRIES_H_
#define TABULO_REGISTRY_REGISTRIES_H_

#include <memory>

#include "foundation/guarded_map.h"
#include "foundation/wide_string.h"
#include "registry/command_binding.h"

namespace tabulo {

class DescriptorRegistrar;
struct Instance;
// An alias's instance. The registry holds one reference; every command that
// runs on the instance holds another, so an unloaded alias's engine lives
// until its last running command ends.
using InstanceRef = std::shared_ptr<Instance>;

struct Registries {
  std::unique_ptr<TextMap<InstanceRef>> instances;          // key: alias, trimmed, upper
  std::unique_ptr<TextMap<CommandBinding>> bindings;        // key: name, trimmed, upper
  std::unique_ptr<TextMap<const DescriptorRegistrar*>> descriptors;  // key: name, upper
  std::unique_ptr<TextMap<WideString>> properties;          // key: name, upper
  std::unique_ptr<TextMap<WideString>> attributes;          // key: name, upper
  std::unique_ptr<IntegerMap<WideString>> errors;           // key: code
  std::unique_ptr<TextMap<WideString>> monikers;            // key: moniker, unchanged
};

// Called by every registrar's construction and destruction. Registrars are
// built and destroyed on the thread that loads or unloads the module.
void enterRegistries();
void leaveRegistries();
Registries* registries();

// The key of an alias, a command or a parameter name: trimmed, upper-cased.
WideString canonicalKey(const WideString& name);

}  // namespace tabulo

#endif  // TABULO_REGISTRY_REGISTRIES_H_
