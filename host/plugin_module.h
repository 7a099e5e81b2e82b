// PluginModule: a plugin module loaded at run time and its six exports.
//
// This is the whole boundary a host has: OnLoad and OnUnload create and
// destroy the instance of an alias, Get and Set read and write the plugin's
// properties, Dispatch and DispatchSync send command requests. Every string
// crosses as a BSTR that this class allocates and frees (host/host_string.h);
// callers see only std::u16string.
//
// Thread safety: the exports may be called from any thread at any time, so
// one PluginModule may be shared by threads once open() has returned.
// open() and the destructor must not race with calls.
#ifndef TABULO_HOST_PLUGIN_MODULE_H_
#define TABULO_HOST_PLUGIN_MODULE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "host/host_string.h"
#include "host/host_text.h"
#include "platform/dynamic_library.h"
#include "platform/platform.h"

namespace tabulo::host {

class PluginModule {
 public:
  // Loads the module at `path` (narrow charset) and resolves its six
  // exports. Null on failure, with the reason in *error.
  static std::unique_ptr<PluginModule> open(const std::string& path, std::string* error);
  // Unloads the module (docs/host-integration.md, "Unloading"): on POSIX
  // its stop ends every command that still runs and sends the events still
  // queued before the code goes away; on Windows the module stays until
  // the calls that run or wait have ended.
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  int32_t onLoad(std::u16string_view alias);
  int32_t onUnload(std::u16string_view alias);
  // The out-arguments are the caller's variables: *value and *results hold
  // the variable's text on entry (an empty text enters as a null string)
  // and what the module left in it on return, so a variable the module did
  // not touch (a call refused before it ran) comes back as it went in.
  int32_t get(std::u16string_view name, Text* value);
  int32_t set(std::u16string_view name, std::u16string_view value);
  int32_t dispatch(std::u16string_view request);
  // With `results` null the module gets no variable at all.
  int32_t dispatchSync(std::u16string_view request, Text* results);
  // The same with the variable itself: the module's buffer stays in
  // *results, to be read in place (a window of a million rows is not copied
  // once more on its way to the reader).
  int32_t dispatchSyncInto(std::u16string_view request, HostString* results);

  // The six entry points themselves, for a host that passes strings of its
  // own making (null ones included).
  using AliasFunction = int32_t(TABULO_EXPORT_CALL*)(platform::HostUnit*);
  using GetFunction = int32_t(TABULO_EXPORT_CALL*)(platform::HostUnit*, platform::HostUnit**);
  using SetFunction = int32_t(TABULO_EXPORT_CALL*)(platform::HostUnit*, platform::HostUnit*);
  struct Exports {
    AliasFunction onLoad = nullptr;
    AliasFunction onUnload = nullptr;
    GetFunction get = nullptr;
    SetFunction set = nullptr;
    AliasFunction dispatch = nullptr;
    GetFunction dispatchSync = nullptr;
  };
  const Exports& exports() const { return exports_; }

 private:
  PluginModule() = default;

  platform::LibraryHandle* library_ = nullptr;  // owned
  Exports exports_;
};

}  // namespace tabulo::host

#endif  // TABULO_HOST_PLUGIN_MODULE_H_
