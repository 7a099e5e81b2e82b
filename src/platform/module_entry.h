// The platform's library entry point.
//
// Windows: DllMain's process-detach step calls the registered handler before
// the static objects are destroyed, under the loader lock (the handler must
// not wait for other threads). POSIX: there is no such step; the module's
// own stop runs from its static destructor, where waiting is allowed.
#ifndef TABULO_PLATFORM_MODULE_ENTRY_H_
#define TABULO_PLATFORM_MODULE_ENTRY_H_

namespace tabulo::platform {

using DetachHandler = void (*)();
void setDetachHandler(DetachHandler handler);

// True while the DLL's process-detach step and the static destructors after
// it run under the loader lock (Windows); then nobody may wait for a thread.
// Always false on POSIX.
bool insideLoaderDetach();
// True in that step when the whole process is ending (Windows), so that no
// other thread of ours is left to wait for.
bool processExiting();

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_MODULE_ENTRY_H_
