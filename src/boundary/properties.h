// The plugin's named properties, answered by Get and accepted by Set.
//
// Fixed facts live in the property registry, filled at start by four
// PropertyRegistrar objects; "Plugin_Commands", "Plugin_Manifest",
// "Plugin_Aliases" and "Min_Varnel_Ver" are built on demand, and three
// properties are computed numbers that Get also returns as its result.
// Set accepts the host window ("Plugin_Window") and folder monikers
// ("Plugin_Moniker"). Any thread may call these at any time.
#ifndef TABULO_BOUNDARY_PROPERTIES_H_
#define TABULO_BOUNDARY_PROPERTIES_H_

#include <cstdint>

#include "foundation/wide_string.h"

namespace tabulo {

class PropertyRegistrar {
 public:
  PropertyRegistrar(const char16_t* name, const char16_t* value);
  ~PropertyRegistrar();
  PropertyRegistrar(const PropertyRegistrar&) = delete;
  PropertyRegistrar& operator=(const PropertyRegistrar&) = delete;
};

// Returns Get's result and sets *text to the property's text.
int32_t getProperty(const WideString& name, WideString* text);
// `value` is read as zero-terminated text for "Plugin_Window" and decoded as
// a list within `length` units for "Plugin_Moniker".
int32_t setProperty(const WideString& name, const char16_t* value, int32_t length);

}  // namespace tabulo

#endif  // TABULO_BOUNDARY_PROPERTIES_H_
