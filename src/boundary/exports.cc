/*
 * Turns the host's calls into calls on the instance registry, the properties and the dispatcher.
 * Each entry point converts its arguments and runs its work inside guarded(), which gives the host
 * a failure code in place of an exception: 1 for loading, unloading and properties, -1 for the two
 * dispatch calls. loadAlias and unloadAlias share the registry, keyed by canonicalKey(alias), and
 * must use the same key to find each other's entries.
 */
#include "boundary/exports.h"

#include "boundary/properties.h"
#include "framework/dispatch.h"
#include "platform/string_buffer.h"
#include "platform/thread.h"
#include "registry/instance.h"
#include "registry/registries.h"

namespace tabulo {
namespace {

// Reads an in-argument as zero-terminated text.
WideString borrowedText(HostUnit* text) { return WideString(platform::toUnits(text)); }

// For values and requests, which are passed on with an explicit length; aliases and property names
// go through borrowedText and so end at their first zero unit.
int32_t bufferLength(HostUnit* text) {
  return static_cast<int32_t>(platform::stringBufferLength(platform::toUnits(text)));
}

// Keeps anything thrown (memory exhaustion) from crossing the boundary.
template <typename Body>
int32_t guarded(Body body, int32_t onFailure) {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace

int32_t loadAlias(const WideString& alias) {
  Registries* set = registries();
  if (set == nullptr) return 1;
  const WideString key = canonicalKey(alias);
  InstanceRef old;
  const bool loaded = set->instances->find(key, &old);
  if (loaded) {
    // Out of the registry before it is destroyed, so that a lookup by this key no longer finds it.
    set->instances->erase(key);
    destroyInstance(old);
  } else {
    // Only a new alias counts against the limit and initialises COM. A replacement adds no entry
    // and keeps the initialisation of the first load, which unloadAlias later undoes once.
    if (set->instances->entryCount() >= instanceLimit()) return 1;
    platform::comInitialize();
  }
  InstanceRef fresh = createInstance(alias);
  set->instances->set(key, fresh);
  return 0;
}

int32_t unloadAlias(const WideString& alias) {
  Registries* set = registries();
  if (set == nullptr) return 1;
  const WideString key = canonicalKey(alias);
  // Taken in one step: of two unloads of one alias, only one succeeds, and
  // only that one leaves the thread's COM initialisation.
  InstanceRef instance;
  if (!set->instances->take(key, &instance)) return 1;
  destroyInstance(instance);
  platform::comUninitialize();
  return 0;
}

}  // namespace tabulo

using tabulo::guarded;

int32_t TABULO_EXPORT_CALL OnLoad(HostUnit* alias) {
  return guarded([&] { return tabulo::loadAlias(tabulo::borrowedText(alias)); }, 1);
}

int32_t TABULO_EXPORT_CALL OnUnload(HostUnit* alias) {
  return guarded([&] { return tabulo::unloadAlias(tabulo::borrowedText(alias)); }, 1);
}

int32_t TABULO_EXPORT_CALL Get(HostUnit* name, HostUnit** value) {
  return guarded(
      [&] {
        tabulo::WideString text;
        const int32_t result = tabulo::getProperty(tabulo::borrowedText(name), &text);
        if (value != nullptr) {
          // Freed only after getProperty has returned: if that throws, *value still holds the
          // host's old string.
          tabulo::platform::freeStringBuffer(tabulo::platform::toUnits(*value));
          *value = tabulo::platform::toHost(text.release());
        }
        return result;
      },
      1);
}

int32_t TABULO_EXPORT_CALL Set(HostUnit* name, HostUnit* value) {
  return guarded(
      [&] {
        return tabulo::setProperty(tabulo::borrowedText(name), tabulo::platform::toUnits(value),
                                   tabulo::bufferLength(value));
      },
      1);
}

int32_t TABULO_EXPORT_CALL Dispatch(HostUnit* request) {
  return guarded(
      [&] {
        return tabulo::dispatchRequest(tabulo::platform::toUnits(request),
                                       tabulo::bufferLength(request), nullptr, nullptr);
      },
      -1);
}

int32_t TABULO_EXPORT_CALL DispatchSync(HostUnit* request, HostUnit** results) {
  return guarded(
      [&] {
        // The command's return code arrives through slot, not as dispatchRequest's own result; it
        // stays 0 if nothing is written there.
        int32_t slot = 0;
        tabulo::dispatchRequest(tabulo::platform::toUnits(request), tabulo::bufferLength(request),
                                &slot, reinterpret_cast<char16_t**>(results));
        return slot;
      },
      -1);
}
