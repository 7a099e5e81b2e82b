/*
 * Loads a plugin library, looks up its six entry points and carries calls across to them. open()
 * hands out an object only when all six were found, which is why the call methods use the pointers
 * unchecked. Each call method puts its texts into local HostStrings that last until the module has
 * returned, and passes the module's return code on unchanged.
 */
#include "host/plugin_module.h"

#include "host/host_string.h"
#include "host/module_width.h"

namespace tabulo::host {

std::unique_ptr<PluginModule> PluginModule::open(const std::string& path, std::string* error) {
  std::string reason;
  platform::LibraryHandle* library = platform::loadLibrary(path, &reason);
  if (library == nullptr) {
    if (error != nullptr) {
      *error = "cannot load " + path + ": " + reason;
      // The file's headers are looked at only after loading has failed, and the sentence is added
      // to the platform's reason, not put in its place.
      const std::string mismatch = widthMismatch(path);
      if (!mismatch.empty()) *error += " (" + mismatch + ")";
    }
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<PluginModule> module(new PluginModule);
  // Handed over before the entry points are checked, so that each later return leaves the
  // unloading to the destructor.
  module->library_ = library;
  auto resolve = [&](const char* name) { return platform::librarySymbol(library, name); };
  Exports& entry = module->exports_;
  entry.onLoad = reinterpret_cast<AliasFunction>(resolve("OnLoad"));
  entry.onUnload = reinterpret_cast<AliasFunction>(resolve("OnUnload"));
  entry.get = reinterpret_cast<GetFunction>(resolve("Get"));
  entry.set = reinterpret_cast<SetFunction>(resolve("Set"));
  entry.dispatch = reinterpret_cast<AliasFunction>(resolve("Dispatch"));
  entry.dispatchSync = reinterpret_cast<GetFunction>(resolve("DispatchSync"));
  if (!entry.onLoad || !entry.onUnload || !entry.get || !entry.set || !entry.dispatch ||
      !entry.dispatchSync) {
    if (error != nullptr) *error = path + " is not a plugin module: an entry point is missing";
    return nullptr;  // the destructor unloads the library
  }
  return module;
}

// library_ is not null here, because open() sets it as soon as the object exists.
PluginModule::~PluginModule() { platform::unloadLibrary(library_); }

namespace {

// The caller's variable as it goes in: its text, or null when empty.
HostString variableHolding(const Text* text) {
  return text == nullptr || text->empty() ? HostString() : HostString(*text);
}

}  // namespace

int32_t PluginModule::onLoad(std::u16string_view alias) {
  HostString argument(alias);
  return exports_.onLoad(argument.get());
}

int32_t PluginModule::onUnload(std::u16string_view alias) {
  HostString argument(alias);
  return exports_.onUnload(argument.get());
}

// With `value` null the module still receives a variable, and whatever it leaves there is dropped;
// dispatchSync() passes a null pointer in that case.
int32_t PluginModule::get(std::u16string_view name, Text* value) {
  HostString argument(name);
  HostString variable = variableHolding(value);
  const int32_t code = exports_.get(argument.get(), variable.out());
  // Read back whatever the code is, so the caller sees what the module left even when the call
  // failed.
  if (value != nullptr) *value = variable.text();
  return code;
}

int32_t PluginModule::set(std::u16string_view name, std::u16string_view value) {
  HostString nameArgument(name);
  HostString valueArgument(value);
  return exports_.set(nameArgument.get(), valueArgument.get());
}

int32_t PluginModule::dispatch(std::u16string_view request) {
  HostString argument(request);
  return exports_.dispatch(argument.get());
}

int32_t PluginModule::dispatchSync(std::u16string_view request, Text* results) {
  HostString argument(request);
  if (results == nullptr) return exports_.dispatchSync(argument.get(), nullptr);
  HostString variable = variableHolding(results);
  const int32_t code = exports_.dispatchSync(argument.get(), variable.out());
  *results = variable.text();
  return code;
}

// `results` must not be null. The text is not converted here: it stays in the caller's HostString.
int32_t PluginModule::dispatchSyncInto(std::u16string_view request, HostString* results) {
  HostString argument(request);
  return exports_.dispatchSync(argument.get(), results->out());
}

}  // namespace tabulo::host
