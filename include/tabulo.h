/* tabulo.h: the six entry points of Tabulo.dll, for hosts written in C or
 * C++, 32-bit and 64-bit Windows.
 *
 * Link with the import library (libTabulo.dll.a for MinGW, Tabulo.lib for
 * Microsoft's linker) or load Tabulo.dll with LoadLibrary and take the
 * entry points with GetProcAddress under these same, undecorated names.
 *
 * Every entry point uses the standard Windows calling convention (__stdcall;
 * on 64-bit Windows the one convention there is) and returns a 32-bit
 * signed integer. Strings are BSTRs (UTF-16, allocated with SysAllocString
 * and freed with SysFreeString, from oleaut32):
 *  - an in-argument stays the caller's: the module only reads it, and the
 *    caller frees it afterwards; a NULL BSTR is the empty text;
 *  - an out-argument (BSTR*) is replaced: the module frees the string the
 *    variable holds (NULL is allowed) and stores a new one, which the caller
 *    then owns and frees with SysFreeString.
 * Any thread may call any entry point at any time. docs/host-integration.md
 * describes the request and result lists and the window messages. */
#ifndef TABULO_H
#define TABULO_H

#include <wtypes.h> /* BSTR */

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TABULO_IMPORT
#define TABULO_IMPORT __declspec(dllimport)
#endif

/* Creates a fresh instance for the alias (replacing one it has): 0; 1 when
 * no more instances can be created. */
TABULO_IMPORT int __stdcall OnLoad(BSTR alias);

/* Destroys the alias's instance: 0; 1 when the alias was not loaded. */
TABULO_IMPORT int __stdcall OnUnload(BSTR alias);

/* Reads a property ("Plugin_Name", "Plugin_Version", "Plugin_Commands",
 * "Plugin_Manifest", "Plugin_Aliases", ...) into *value: 0 for a known
 * property, 1 for any other name; a few computed properties return their
 * number. */
TABULO_IMPORT int __stdcall Get(BSTR name, BSTR* value);

/* Sets "Plugin_Window" (the host's window for events, as decimal text) or
 * "Plugin_Moniker" (an encoded list of moniker, folder pairs): 0; 1 for any
 * other name. */
TABULO_IMPORT int __stdcall Set(BSTR name, BSTR value);

/* Starts a request ("alias.command," followed by an encoded list) on a
 * thread of its own and returns at once: 0, or -6 when no thread could be
 * started. Its outputs and return code come as window messages. */
TABULO_IMPORT int __stdcall Dispatch(BSTR request);

/* Runs a request and waits for it: the command's return code; *results
 * gets the encoded list of (target, value) pairs it delivered. */
TABULO_IMPORT int __stdcall DispatchSync(BSTR request, BSTR* results);

/* The tag that begins every window message the module sends to the host:
 * WM_COPYDATA, dwData 0, lpData the tag then an encoded list (target,
 * value) in UTF-16, cbData its size in bytes. */
#define TABULO_EVENT_TAG L"B9A8638E9F624A5796B7BAFF89AD132C"

#ifdef __cplusplus
}
#endif

#endif /* TABULO_H */
