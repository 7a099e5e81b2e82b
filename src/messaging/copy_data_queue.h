// CopyDataQueue: the module-wide queue and delivery thread for window
// messages.
//
// Sending a WM_COPYDATA message blocks until the receiving window has handled
// it, so producers never send: they append to the queue (post) and the
// delivery worker, at the highest priority the platform grants, sends the
// messages one at a time in the order they were appended.
//
// Work queue protocol:
//  - post appends under the list's mutex, releases the mutex, then releases
//    workSignal_ once; the worker takes at most one message per signal.
//  - The stop is a flag plus one more release of workSignal_; a worker that
//    wakes with the flag set stops even if messages wait (the teardown sends
//    them from the unloading thread).
//  - The list's mutex is never held while a message is sent.
//
// Exactly one queue is alive while the module runs (the module's lifetime
// object owns it); post and pendingCount reach it through currentQueue().
#ifndef TABULO_MESSAGING_COPY_DATA_QUEUE_H_
#define TABULO_MESSAGING_COPY_DATA_QUEUE_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/wide_string.h"
#include "messaging/message_list.h"
#include "platform/thread_parking.h"
#include "platform/platform.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace tabulo {

class CopyDataQueue {
 public:
  // Starts the delivery worker (up to 10 attempts, 10 ms apart). When none
  // can be started the queue stays stopped and drops what is posted.
  CopyDataQueue();
  // Stops the worker, then sends what is still queued from this thread.
  ~CopyDataQueue();
  CopyDataQueue(const CopyDataQueue&) = delete;
  CopyDataQueue& operator=(const CopyDataQueue&) = delete;

  bool running() const { return running_.load(); }
  // Appends a message for the worker; dropped when the queue is stopped.
  void enqueue(std::unique_ptr<QueuedMessage> message);
  int32_t pendingCount() { return messages_.count(); }

 private:
  static uint32_t deliveryWorker(void* self);

  std::atomic<int32_t> running_{0};
  std::atomic<bool> stopRequested_{false};
  platform::ParkingGroup parking_;  // the worker, at a stop under the loader lock
  platform::Semaphore workSignal_{0, 2147483647};
  MessageList messages_{0};
  platform::ThreadHandle* thread_ = nullptr;
  uint32_t threadId_ = 0;
};

// The running module's queue, or null.
CopyDataQueue* currentQueue();
void setCurrentQueue(CopyDataQueue* queue);

// The host window that receives host events; 0 for none. Read and written
// without a lock (a single indivisible value).
platform::WindowHandle hostWindow();
void setHostWindow(platform::WindowHandle window);

// Sends one message with the platform's copy-data call: dwData 0, the body's
// code units as bytes, no terminator. False when it was not delivered.
bool sendMessageNow(const QueuedMessage& message) noexcept;

// Builds a message of `tag` followed by `payload`. With a list, appends it
// there (sent when the list is drained); otherwise queues it on the current
// queue, or drops it when the queue does not run.
void post(const char* tag, platform::WindowHandle window, const WideString& payload,
          MessageList* list);

// A host event (target, value). With a collecting list the pair is appended
// to it and nothing is sent; otherwise it is posted with the host-event tag.
// The value is taken, not copied: a window's text may be most of memory.
void sendEvent(platform::WindowHandle window, const WideString& target, WideString value,
               MessageList* list);

// Sends every message of a list from the calling thread, head first, then
// destroys the list.
void drain(MessageList* list);

inline constexpr const char* kHostEventTag = "B9A8638E9F624A5796B7BAFF89AD132C";
inline constexpr const char* kTraceTag = "EC42B487ABC84B7596BAD352123F45DA";

}  // namespace tabulo

#endif  // TABULO_MESSAGING_COPY_DATA_QUEUE_H_
