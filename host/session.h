// Session: a host of one plugin module, the way an application hosts it.
//
// open() loads the module by path, creates the host's event window and names
// it with Set of "Plugin_Window", and reads the manifest, from which the
// session knows every command's parameters, defaults, outputs and error
// messages. Calls come back as values:
//  - call() sends a request through DispatchSync and returns its return code
//    and the (target, value) pairs of its result list;
//  - start() sends it through Dispatch; the outputs and the return code
//    arrive later as host events, and await() waits for the event under the
//    request's return target and returns the call's outputs with the code.
// Outputs reach the caller only under the target names the request gives
// for the output parameters; routeOutputs() fills in those the caller left
// out.
//
// Thread safety: calls and properties may be used from several threads (the
// module allows it); open() and close() may not race with anything.
#ifndef TABULO_HOST_SESSION_H_
#define TABULO_HOST_SESSION_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/event_window.h"
#include "host/host_text.h"
#include "host/manifest_reader.h"
#include "host/plugin_module.h"
#include "host/request.h"

namespace tabulo::host {

struct CallResult {
  int32_t code = 0;
  // Synchronous: the result list's pairs, most recent delivery first (each
  // target once). Asynchronous: the call's output events in arrival order.
  std::vector<Delivery> outputs;

  // The value delivered under `target`, or null.
  const Text* output(std::u16string_view target) const;
};

// An asynchronous call in flight.
struct PendingCall {
  int32_t dispatchCode = 0;  // Dispatch's own result: 0, or -6
  Text returnTarget;         // empty: the return code is never reported
  std::vector<Text> outputTargets;
  uint64_t firstEvent = 0;   // events before this number are not the call's
};

class Session {
 public:
  Session() = default;
  ~Session() { close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // False with the reason in *error when the module cannot be loaded. When
  // the platform refuses a window the session still opens, without one.
  bool open(const std::string& modulePath, std::string* error);
  // Unloads the module (which ends running commands and sends the events
  // still queued), then removes the window.
  void close();
  bool isOpen() const { return module_ != nullptr; }
  // False when asynchronous calls have no window to report to.
  bool hasEventWindow() const { return window_.handle() != 0; }
  // Why there is no window, for the user: the window directories the
  // platform refused, one per line ("PATH: what stands there"); empty when
  // the platform gave no reason.
  std::string eventWindowProblem() const;

  PluginModule& module() { return *module_; }
  const Manifest& manifest() const { return manifest_; }
  EventWindow& events() { return window_; }

  // Aliases: OnLoad (a fresh instance, replacing one that exists) and
  // OnUnload, and the aliases loaded now, as the module keys them.
  int32_t loadAlias(std::u16string_view alias) { return module_->onLoad(alias); }
  int32_t unloadAlias(std::u16string_view alias) { return module_->onUnload(alias); }
  std::vector<Text> aliases();
  bool isLoaded(std::u16string_view alias);

  // Get and Set of a property.
  int32_t property(std::u16string_view name, Text* value) { return module_->get(name, value); }
  int32_t setMoniker(std::u16string_view moniker, std::u16string_view folder);

  // Adds (name, name + suffix) for every output parameter of the request's
  // command that the request does not name yet.
  void routeOutputs(Request* request, std::u16string_view suffix) const;

  CallResult call(const Request& request);
  PendingCall start(const Request& request);
  // Waits for the return code of a started call. False when it did not
  // arrive in time (or the call has no return target); *result then holds
  // the outputs that did arrive.
  bool await(const PendingCall& call, std::chrono::milliseconds limit, CallResult* result);

  // The manifest's message for a code, or empty.
  Text errorMessage(int32_t code) const;

 private:
  std::unique_ptr<PluginModule> module_;
  EventWindow window_;
  Manifest manifest_;
};

}  // namespace tabulo::host

#endif  // TABULO_HOST_SESSION_H_
