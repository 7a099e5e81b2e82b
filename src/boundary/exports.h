// The module's six exported entry points.
//
// Conventions, which hold for every export:
//  1. Strings are the host's BSTRs: UTF-16, length-prefixed, zero-terminated
//     (see platform/string_buffer.h for the POSIX layout). A null BSTR is
//     the empty text.
//  2. In-arguments are borrowed: the module never frees or keeps them. Names,
//     aliases and property values are read up to their first zero unit; the
//     request of Dispatch/DispatchSync and the "Plugin_Moniker" value are
//     read by the BSTR's own length.
//  3. An out-argument (BSTR*) is replaced: the module frees the string the
//     caller's variable holds (null allowed) and stores a new one, which the
//     caller then owns and frees. DispatchSync leaves it untouched when the
//     call fails before the command runs.
//  4. Results are 32-bit signed integers; no exception crosses the boundary.
//  5. Any thread of the host may call any export at any time.
// Windows: __stdcall, undecorated names (Tabulo.def). POSIX: C linkage,
// char16_t strings, the only symbols the module exports.
#ifndef TABULO_BOUNDARY_EXPORTS_H_
#define TABULO_BOUNDARY_EXPORTS_H_

#include <cstdint>

#include "platform/platform.h"

using tabulo::platform::HostUnit;

TABULO_EXPORT int32_t TABULO_EXPORT_CALL OnLoad(HostUnit* alias);
TABULO_EXPORT int32_t TABULO_EXPORT_CALL OnUnload(HostUnit* alias);
TABULO_EXPORT int32_t TABULO_EXPORT_CALL Get(HostUnit* name, HostUnit** value);
TABULO_EXPORT int32_t TABULO_EXPORT_CALL Set(HostUnit* name, HostUnit* value);
TABULO_EXPORT int32_t TABULO_EXPORT_CALL Dispatch(HostUnit* request);
TABULO_EXPORT int32_t TABULO_EXPORT_CALL DispatchSync(HostUnit* request, HostUnit** results);

#endif  // TABULO_BOUNDARY_EXPORTS_H_
