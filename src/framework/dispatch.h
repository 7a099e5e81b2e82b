// The dispatch core behind Dispatch and DispatchSync.
//
// A request becomes a CommandCall; it is refused on the dispatching thread
// (-2 no such alias, -3 no such command, -5 a synchronous call of an
// asynchronous-only command) or handed to a CommandJob that runs on a new
// thread of its own. Commands to one alias run one at a time in dispatch
// order (CallSequencer); different aliases run in parallel.
//
// A synchronous call (a result slot is given) waits until its worker has
// destroyed the job, then builds the result list from the collected outputs;
// an asynchronous call returns once its worker is resumed, and its outputs
// and return code travel to the host window as events.
#ifndef TABULO_FRAMEWORK_DISPATCH_H_
#define TABULO_FRAMEWORK_DISPATCH_H_

#include <cstdint>

namespace tabulo {

// `request` is read within `length` units; null gives 0 and touches nothing.
// `slot` non-null makes the call synchronous; `results` (may be null even
// then) receives the result list, replacing and freeing the old string.
int32_t dispatchRequest(const char16_t* request, int32_t length, int32_t* slot,
                        char16_t** results);

// Test builds only: the next `count` thread creations fail with error 8.
void failNextThreadCreations(int32_t count);

}  // namespace tabulo

#endif  // TABULO_FRAMEWORK_DISPATCH_H_
