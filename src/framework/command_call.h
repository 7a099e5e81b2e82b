// CommandCall: the context a command runs in.
//
// It holds the parameters the request passed (keys trimmed and upper-cased),
// knows the command's descriptor so that it can supply declared defaults,
// and routes outputs and the return code:
//  - synchronous call: the return code goes to returnCodeSlot, outputs into
//    the collector (a collecting MessageList owned by dispatch);
//  - asynchronous call: outputs and the return code become host events,
//    each under the target name the request gave for it.
//
// Thread rules: dispatch builds the call, then hands it to one worker thread,
// which alone uses it until it destroys it. The parameter map has its own
// mutex, taken for each look-up and store.
#ifndef TABULO_FRAMEWORK_COMMAND_CALL_H_
#define TABULO_FRAMEWORK_COMMAND_CALL_H_

#include <cstdint>

#include "foundation/guarded_map.h"
#include "foundation/wide_string.h"

namespace tabulo {

struct CommandDescriptor;
class MessageList;

struct CallData {
  TextMap<WideString> parameters;
  WideString returnTarget;
  const CommandDescriptor* descriptor = nullptr;  // not owned
  MessageList* collector = nullptr;               // not owned; synchronous calls only
};

class CommandCall {
 public:
  CommandCall() = default;
  CommandCall(const CommandCall&) = delete;
  CommandCall& operator=(const CommandCall&) = delete;

  CallData& data() { return data_; }
  // The caller's result variable of a synchronous call, or null.
  int32_t* returnCodeSlot = nullptr;

  // A later value under the same key replaces the earlier one.
  void addParameter(const WideString& name, const WideString& value);
  // The passed value (even when empty), else the declared default of an
  // optional input, else the empty text with *missing set.
  WideString getInput(const char16_t* name, bool* missing = nullptr);
  // Delivers `value` under the target name the request passed for `name`;
  // dropped when the request named no target.
  void setOutput(const char16_t* name, WideString value);
  // Sends a (target, value) pair to the collector or the host window;
  // nothing happens for an empty target.
  void deliver(const WideString& target, WideString value);
  // Stores the code in the slot, or delivers it under the return target.
  void finish(int32_t code);

 private:
  CallData data_;
};

}  // namespace tabulo

#endif  // TABULO_FRAMEWORK_COMMAND_CALL_H_
