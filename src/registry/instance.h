// An alias's instance: its TableEngine and the line in which the alias's
// commands wait for their turn.
//
// The instance registry owns one reference; each running command holds
// another (InstanceRef), so an alias that is unloaded or re-loaded while a
// command runs keeps its old engine until that command ends.
#ifndef TABULO_REGISTRY_INSTANCE_H_
#define TABULO_REGISTRY_INSTANCE_H_

#include <atomic>
#include <cstdint>

#include "engine/table_engine.h"
#include "foundation/wide_string.h"
#include "registry/call_sequencer.h"
#include "registry/registries.h"

namespace tabulo {

struct Instance {
  TableEngine engine;
  CallSequencer sequencer;
  // Set when the alias is unloaded or loaded afresh: calls still waiting in
  // this instance's line then report -2 instead of running.
  std::atomic<bool> unloaded{false};
};

// The instance hooks: the registry knows nothing else of an instance.
// destroyInstance marks the instance unloaded and drops the registry's
// reference.
InstanceRef createInstance(const WideString& alias);
void destroyInstance(InstanceRef& instance);
int32_t instanceLimit();

// The instance of an alias (trimmed and upper-cased), or null.
InstanceRef findInstance(const WideString& alias);

}  // namespace tabulo

#endif  // TABULO_REGISTRY_INSTANCE_H_
