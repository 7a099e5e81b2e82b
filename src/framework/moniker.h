// Folder monikers: a file-path parameter that begins with a moniker the host
// set through "Plugin_Moniker" has it replaced by the moniker's folder.
#ifndef TABULO_FRAMEWORK_MONIKER_H_
#define TABULO_FRAMEWORK_MONIKER_H_

#include "foundation/wide_string.h"

namespace tabulo {

// The first moniker in registry order that begins `value` (ignoring case)
// is replaced by its folder; folder and rest are joined by the platform's
// path separator unless one of them already has it there. At most one
// moniker is applied.
WideString applyMoniker(const WideString& value);

}  // namespace tabulo

#endif  // TABULO_FRAMEWORK_MONIKER_H_
