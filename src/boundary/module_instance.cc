// The loadable module's one Module object. Every other static of the module
// is constant-initialised, so this file alone fixes the start and stop order.
#include <new>

#include "boundary/module.h"
#include "platform/module_entry.h"

namespace tabulo {
namespace {

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wglobal-constructors"
#pragma clang diagnostic ignored "-Wexit-time-destructors"
#endif
// The Module lives in storage of its own so that its destruction can be
// left out when the whole process ends (Windows: the detach step with a
// non-null reserved pointer). The system has then already ended every other
// thread, perhaps inside one of the module's locks or waits, and the
// members' destructors would take those locks, wake those waits and send to
// windows that are gone; the memory goes with the process anyway.
struct LoadedModule {
  LoadedModule() {
    platform::setDetachHandler(&Module::terminateCommandThreads);
    new (storage) Module();
  }
  ~LoadedModule() {
    if (!platform::processExiting()) std::launder(reinterpret_cast<Module*>(storage))->~Module();
  }
  alignas(Module) unsigned char storage[sizeof(Module)];
};
LoadedModule gLoadedModule;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // namespace
}  // namespace tabulo
