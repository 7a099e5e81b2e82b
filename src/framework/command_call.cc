/*
 * Gives a running command its inputs and carries its results back. One parameter map serves both
 * directions: for an input the stored text is the value, for an output it is the target name that
 * setOutput looks up. Outputs go through deliver, and so does the return code unless the caller
 * supplied a slot.
 */
#include "framework/command_call.h"

#include "framework/command_registry.h"
#include "messaging/copy_data_queue.h"
#include "registry/registries.h"

namespace tabulo {

void CommandCall::addParameter(const WideString& name, const WideString& value) {
  data_.parameters.set(canonicalKey(name), value);
}

WideString CommandCall::getInput(const char16_t* name, bool* missing) {
  const WideString key = canonicalKey(WideString(name));
  WideString value;
  if (data_.parameters.find(key, &value)) {
    if (missing != nullptr) *missing = false;
    return value;
  }
  if (data_.descriptor != nullptr) {
    for (const auto& parameter : data_.descriptor->parameters) {
      if (parameter->name.compareNoCase(key) != 0) continue;
      if (parameter->direction == 0 && parameter->optional == 1) {
        if (missing != nullptr) *missing = false;
        return parameter->defaultValue;
      }
      // The first parameter of that name decides; a required one or an output counts as missing.
      break;
    }
  }
  if (missing != nullptr) *missing = true;
  return WideString();
}

void CommandCall::setOutput(const char16_t* name, WideString value) {
  WideString key(name);
  // Only the case is adjusted here, so the name must come without outer blanks.
  key.toUpper();
  WideString target;
  if (!data_.parameters.find(key, &target)) return;
  deliver(target, std::move(value));
}

void CommandCall::deliver(const WideString& target, WideString value) {
  if (target.isEmpty()) return;
  sendEvent(hostWindow(), target, std::move(value), data_.collector);
}

void CommandCall::finish(int32_t code) {
  if (returnCodeSlot != nullptr) {
    *returnCodeSlot = code;
    return;
  }
  WideString text;
  text.format(u"%d", {code});
  deliver(data_.returnTarget, std::move(text));
}

}  // namespace tabulo
