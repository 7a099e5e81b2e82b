// POSIX has no detach step before static destruction; see module_entry.h.
#include "platform/module_entry.h"

namespace tabulo::platform {

void setDetachHandler(DetachHandler /*handler*/) {}
bool insideLoaderDetach() { return false; }
bool processExiting() { return false; }

}  // namespace tabulo::platform
