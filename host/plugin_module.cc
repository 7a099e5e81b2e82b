#include "host/plugin_module.h"

#include "host/host_string.h"

namespace tabulo::host {

std::unique_ptr<PluginModule> PluginModule::open(const std::string& path, std::string* error) {
  std::string reason;
  platform::LibraryHandle* library = platform::loadLibrary(path, &reason);
  if (library == nullptr) {
    if (error != nullptr) *error = "cannot load " + path + ": " + reason;
    return nullptr;
  }
  std::unique_ptr<PluginModule> module(new PluginModule);
  module->library_ = library;
  auto resolve = [&](const char* name) { return platform::librarySymbol(library, name); };
  module->onLoad_ = reinterpret_cast<AliasFunction>(resolve("OnLoad"));
  module->onUnload_ = reinterpret_cast<AliasFunction>(resolve("OnUnload"));
  module->get_ = reinterpret_cast<GetFunction>(resolve("Get"));
  module->set_ = reinterpret_cast<SetFunction>(resolve("Set"));
  module->dispatch_ = reinterpret_cast<AliasFunction>(resolve("Dispatch"));
  module->dispatchSync_ = reinterpret_cast<GetFunction>(resolve("DispatchSync"));
  if (!module->onLoad_ || !module->onUnload_ || !module->get_ || !module->set_ ||
      !module->dispatch_ || !module->dispatchSync_) {
    if (error != nullptr) *error = path + " is not a plugin module: an entry point is missing";
    return nullptr;  // the destructor unloads the library
  }
  return module;
}

PluginModule::~PluginModule() { platform::unloadLibrary(library_); }

int32_t PluginModule::onLoad(std::u16string_view alias) {
  HostString argument(alias);
  return onLoad_(argument.get());
}

int32_t PluginModule::onUnload(std::u16string_view alias) {
  HostString argument(alias);
  return onUnload_(argument.get());
}

int32_t PluginModule::get(std::u16string_view name, Text* value) {
  HostString argument(name);
  HostString result;
  const int32_t code = get_(argument.get(), result.out());
  if (value != nullptr) *value = result.text();
  return code;
}

int32_t PluginModule::set(std::u16string_view name, std::u16string_view value) {
  HostString nameArgument(name);
  HostString valueArgument(value);
  return set_(nameArgument.get(), valueArgument.get());
}

int32_t PluginModule::dispatch(std::u16string_view request) {
  HostString argument(request);
  return dispatch_(argument.get());
}

int32_t PluginModule::dispatchSync(std::u16string_view request, Text* results) {
  HostString argument(request);
  HostString list;
  const int32_t code = dispatchSync_(argument.get(), list.out());
  if (results != nullptr) *results = list.text();
  return code;
}

}  // namespace tabulo::host
