/*
 * Creates, retires and looks up the instance behind an alias.
 */
#include "registry/instance.h"

namespace tabulo {

InstanceRef createInstance(const WideString& /*alias*/) { return std::make_shared<Instance>(); }

void destroyInstance(InstanceRef& instance) {
  // Set before the reference is dropped, because running commands may keep the instance alive and
  // waiting calls must see the flag.
  if (instance) instance->unloaded.store(true);
  instance.reset();
}

int32_t instanceLimit() { return 2147483647; }

InstanceRef findInstance(const WideString& alias) {
  Registries* set = registries();
  if (set == nullptr) return nullptr;
  InstanceRef instance;
  set->instances->find(canonicalKey(alias), &instance);
  return instance;
}

}  // namespace tabulo
