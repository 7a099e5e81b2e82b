// The DLL's entry point. Its detach step runs before the static objects are
// destroyed; it calls the handler that the module registered.
#include "platform/module_entry.h"

#include <windows.h>

namespace tabulo::platform {
namespace {
DetachHandler gDetachHandler = nullptr;  // constant-initialised
bool gInsideLoaderDetach = false;         // set once, by DllMain
}  // namespace

void setDetachHandler(DetachHandler handler) { gDetachHandler = handler; }
bool insideLoaderDetach() { return gInsideLoaderDetach; }

}  // namespace tabulo::platform

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    tabulo::platform::gInsideLoaderDetach = true;
    if (tabulo::platform::gDetachHandler != nullptr) tabulo::platform::gDetachHandler();
  }
  return TRUE;
}
