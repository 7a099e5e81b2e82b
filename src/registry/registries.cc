/*
 * Builds the seven maps when the first user enters and frees them when the last one leaves, with a
 * plain count of users in between.
 */
#include "registry/registries.h"

#include "registry/instance.h"

namespace tabulo {
namespace {

// Constant-initialised; changed only by registrars, on the loading thread.
Registries* gRegistries = nullptr;
int32_t gRegistryUsers = 0;

}  // namespace

void enterRegistries() {
  if (gRegistryUsers == 0) {
    auto* set = new Registries;
    set->instances = std::make_unique<TextMap<InstanceRef>>();
    set->bindings = std::make_unique<TextMap<CommandBinding>>();
    set->descriptors = std::make_unique<TextMap<const DescriptorRegistrar*>>();
    set->properties = std::make_unique<TextMap<WideString>>();
    set->attributes = std::make_unique<TextMap<WideString>>();
    set->errors = std::make_unique<IntegerMap<WideString>>();
    set->monikers = std::make_unique<TextMap<WideString>>();
    gRegistries = set;
  }
  ++gRegistryUsers;
}

void leaveRegistries() {
  if (gRegistryUsers <= 0) return;
  // With two users, the first leave lowers the count to 1 and returns; the second reaches 0 and
  // frees the set.
  if (--gRegistryUsers > 0) return;
  Registries* set = gRegistries;
  // Cleared first, so registries() already returns null to code that runs while the maps are
  // destroyed.
  gRegistries = nullptr;
  // The explicit resets fix the order; deleting the set alone would destroy its members in
  // reverse, instances last.
  set->instances.reset();
  set->descriptors.reset();
  set->bindings.reset();
  set->properties.reset();
  set->attributes.reset();
  set->errors.reset();
  set->monikers.reset();
  delete set;
}

Registries* registries() { return gRegistries; }

WideString canonicalKey(const WideString& name) {
  WideString key(name);
  key.trim();
  key.toUpper();
  return key;
}

}  // namespace tabulo
