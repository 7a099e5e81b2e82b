/*
 * Runs one plugin for a host: it ties the loaded module, the window that receives its events and
 * the parsed manifest together. open() must have succeeded before anything that talks to the
 * module, since those methods use module_ unchecked. call() does a synchronous request in one
 * step. An asynchronous one is split: start() notes the place in the window's event sequence and
 * dispatches, and await() waits for the return event and gathers the outputs that came with it.
 */
#include "host/session.h"

#include <algorithm>

namespace tabulo::host {

// The first match wins. The pointer refers into this result and ends with it.
const Text* CallResult::output(std::u16string_view target) const {
  for (const Delivery& d : outputs) {
    if (d.target == target) return &d.value;
  }
  return nullptr;
}

bool Session::open(const std::string& modulePath, std::string* error) {
  // Opening again drops the previous module first; if the new one then fails to load, the session
  // is left closed.
  close();
  // Without a window (the platform refused one) synchronous calls still
  // work; asynchronous ones cannot report.
  window_.create("tabulo host");
  module_ = PluginModule::open(modulePath, error);
  if (module_ == nullptr) {
    window_.destroy();
    return false;
  }
  if (hasEventWindow()) {
    module_->set(u"Plugin_Window", decimal(static_cast<int64_t>(window_.handle())));
  }
  Text xml;
  module_->get(u"Plugin_Manifest", &xml);
  // A text that is no manifest does not fail open(): the manifest is then empty, and
  // routeOutputs() finds no command to complete.
  manifest_ = Manifest::parse(xml);
  return true;
}

std::string Session::eventWindowProblem() const {
  return hasEventWindow() ? std::string() : platform::windowLayerProblem();
}

void Session::close() {
  // The window outlives the module: its stop sends what is still queued.
  module_.reset();
  window_.destroy();
  manifest_ = Manifest();
}

std::vector<Text> Session::aliases() {
  Text list;
  module_->get(u"Plugin_Aliases", &list);
  return splitText(list, u',');
}

bool Session::isLoaded(std::u16string_view alias) {
  // Only the given name is brought to canonical form; the module's list is compared as it stands.
  const Text key = canonicalName(alias);
  const std::vector<Text> loaded = aliases();
  return std::find(loaded.begin(), loaded.end(), key) != loaded.end();
}

int32_t Session::setMoniker(std::u16string_view moniker, std::u16string_view folder) {
  return module_->set(u"Plugin_Moniker", encodeElements({Text(moniker), Text(folder)}));
}

void Session::routeOutputs(Request* request, std::u16string_view suffix) const {
  const CommandInfo* command = manifest_.command(request->command);
  if (command == nullptr) return;
  for (const ParameterInfo* output : command->outputs()) {
    const bool named = std::any_of(
        request->parameters.begin(), request->parameters.end(),
        [&](const auto& pair) { return equalsNoCase(canonicalName(pair.first), output->name); });
    // An output "result" with suffix "_1" is sent to the target "result_1". One the caller has
    // already named keeps the caller's target.
    if (!named) request->parameters.emplace_back(output->name, output->name + Text(suffix));
  }
}

CallResult Session::call(const Request& request) {
  CallResult result;
  HostString list;  // the module's result list, read where it lies
  result.code = module_->dispatchSyncInto(request.encode(), &list);
  result.outputs = takeResultList(&list);
  return result;
}

PendingCall Session::start(const Request& request) {
  PendingCall pending;
  pending.returnTarget = request.returnTarget;
  if (const CommandInfo* command = manifest_.command(request.command)) {
    for (const auto& [name, value] : request.parameters) {
      const ParameterInfo* parameter = command->parameter(name);
      if (parameter != nullptr && parameter->output && !value.empty()) {
        pending.outputTargets.push_back(value);
      }
    }
  }
  // Taken before the dispatch, because the module may send events before dispatch() returns, and a
  // later mark would skip them.
  pending.firstEvent = window_.end();
  pending.dispatchCode = module_->dispatch(request.encode());
  return pending;
}

bool Session::await(const PendingCall& call, std::chrono::milliseconds limit, CallResult* result) {
  uint64_t last = 0;
  // With no return target there is nothing to wait for, so the answer is false at once.
  const bool arrived = !call.returnTarget.empty() &&
                       window_.waitFor(call.returnTarget, call.firstEvent, limit, &last);
  std::vector<Delivery> events = window_.since(call.firstEvent);
  // Events after the return event may belong to other calls. With firstEvent 10 and last 12, three
  // are kept: 10, 11 and 12. The minimum stops resize() from adding empty events.
  if (arrived) events.resize(std::min<size_t>(events.size(), last - call.firstEvent + 1));
  CallResult gathered;
  // Stands until a return event replaces it, so after a timeout the caller sees the dispatch code.
  gathered.code = call.dispatchCode;
  for (const Delivery& event : events) {
    if (arrived && event.target == call.returnTarget) {
      gathered.code = readCode(event.value);
    } else if (std::find(call.outputTargets.begin(), call.outputTargets.end(), event.target) !=
               call.outputTargets.end()) {
      gathered.outputs.push_back(event);
    }
  }
  // Filled in on a timeout as well, with the outputs received so far.
  if (result != nullptr) *result = std::move(gathered);
  return arrived;
}

Text Session::errorMessage(int32_t code) const {
  const Text* message = manifest_.errorMessage(code);
  return message != nullptr ? *message : Text();
}

}  // namespace tabulo::host
