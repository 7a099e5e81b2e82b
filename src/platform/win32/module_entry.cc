// The DLL's entry point. Its detach step runs before the static objects are
// destroyed; it calls the handler that the module registered.
#include "platform/module_entry.h"
#include "platform/thread_parking.h"

#include <windows.h>

namespace tabulo::platform {
namespace {
DetachHandler gDetachHandler = nullptr;  // constant-initialised
bool gInsideLoaderDetach = false;         // set once, by DllMain
bool gProcessExiting = false;             // set once, by DllMain
}  // namespace

void setDetachHandler(DetachHandler handler) { gDetachHandler = handler; }
bool insideLoaderDetach() { return gInsideLoaderDetach; }
bool processExiting() { return gProcessExiting; }

}  // namespace tabulo::platform

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH) {
    tabulo::platform::gInsideLoaderDetach = true;
    // From here every thread of ours that wakes parks (thread_parking.h).
    tabulo::platform::askThreadsToPark();
    // A non-null reserved pointer: the process is ending and the system has
    // already ended every other thread.
    tabulo::platform::gProcessExiting = reserved != nullptr;
    if (tabulo::platform::gDetachHandler != nullptr) tabulo::platform::gDetachHandler();
  }
  return TRUE;
}
