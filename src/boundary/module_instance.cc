// The loadable module's one Module object. Every other static of the module
// is constant-initialised, so this file alone fixes the start and stop order.
#include "boundary/module.h"
#include "platform/module_entry.h"

namespace tabulo {
namespace {

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wglobal-constructors"
#pragma clang diagnostic ignored "-Wexit-time-destructors"
#endif
struct LoadedModule {
  LoadedModule() { platform::setDetachHandler(&Module::terminateCommandThreads); }
  Module module;
};
LoadedModule gLoadedModule;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // namespace
}  // namespace tabulo
