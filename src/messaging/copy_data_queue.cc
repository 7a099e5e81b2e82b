#include "messaging/copy_data_queue.h"

#include <memory>

#include "codec/encoded_list.h"
#include "platform/module_entry.h"
#include "platform/window.h"

namespace tabulo {
namespace {

std::atomic<CopyDataQueue*> gCurrentQueue{nullptr};
std::atomic<platform::WindowHandle> gHostWindow{0};

constexpr int kStartAttempts = 10;

}  // namespace

CopyDataQueue* currentQueue() { return gCurrentQueue.load(); }
void setCurrentQueue(CopyDataQueue* queue) { gCurrentQueue.store(queue); }
platform::WindowHandle hostWindow() { return gHostWindow.load(std::memory_order_relaxed); }
void setHostWindow(platform::WindowHandle window) {
  gHostWindow.store(window, std::memory_order_relaxed);
}

CopyDataQueue::CopyDataQueue() {
  setCurrentQueue(this);
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    thread_ = platform::createSuspendedThread(&CopyDataQueue::deliveryWorker, this, &threadId_);
    if (thread_ != nullptr) break;
    platform::sleepMilliseconds(10);
  }
  if (thread_ == nullptr) return;
  platform::raiseThreadPriority(thread_);
  running_.store(1);
  platform::resumeThread(thread_);
}

CopyDataQueue::~CopyDataQueue() {
  if (currentQueue() == this) setCurrentQueue(nullptr);
  const bool hadWorker = running_.exchange(0) != 0;
  if (hadWorker) {
    stopRequested_.store(true);
    // When the whole process ends, the system has already ended the worker,
    // perhaps inside the semaphore's lock: nobody is left to wake.
    if (!platform::processExiting()) workSignal_.release(1);
    if (platform::insideLoaderDetach()) {
      // Under the loader lock nobody may wait for a thread to end, and the
      // code is unmapped right after: the worker parks where it holds
      // nothing (no lock of ours, none of the heap's or the window
      // system's: it only sleeps) and is ended there. A send it is still in
      // finishes first; one to a window of this very thread is served from
      // here, since this thread runs no message loop while it unloads. Only
      // a worker still waiting for a hung receiver after the parking limit is ended
      // inside its send, where it waits for the reply and holds no lock.
      parking_.waitUntilParked(1);
      platform::terminateThread(thread_, 1);
      platform::waitForThread(thread_, 1000);
      platform::closeThread(thread_);
      platform::releaseClosedThreads();
    } else {
      // Otherwise the worker must be gone before the queue is: on POSIX,
      // dlclose unmaps the code right after.
      platform::joinThread(thread_);
    }
    thread_ = nullptr;
  }
  while (QueuedMessage* message = messages_.popFront()) {
    const bool delivered = sendMessageNow(*message);
    // Under the loader lock a send gives up after a while; the receiver may
    // still read the message later, so its bytes are never freed then.
    if (!delivered && platform::insideLoaderDetach()) continue;
    delete message;
  }
}

void CopyDataQueue::enqueue(std::unique_ptr<QueuedMessage> message) {
  if (running_.load() == 0) return;
  messages_.append(std::move(message));
  workSignal_.release(1);
}

uint32_t CopyDataQueue::deliveryWorker(void* raw) {
  auto* queue = static_cast<CopyDataQueue*>(raw);
  for (;;) {
    queue->workSignal_.wait();
    if (queue->stopRequested_.load()) {
      queue->parking_.parkIfAsked();  // under the loader lock: never returns
      return 1;
    }
    QueuedMessage* message = queue->messages_.popFront();
    if (message == nullptr) continue;
    sendMessageNow(*message);
    delete message;
  }
}

bool sendMessageNow(const QueuedMessage& message) noexcept {
  // A message that cannot be sent (memory running out on the way) is
  // dropped, as one to a window that is gone; nothing ends the sender.
  try {
    return platform::sendCopyData(message.window, 0, message.body.buffer(),
                                  static_cast<uint32_t>(message.body.length()) * 2u);
  } catch (...) {
    return false;
  }
}

void post(const char* tag, platform::WindowHandle window, const WideString& payload,
          MessageList* list) {
  auto message = std::make_unique<QueuedMessage>();
  message->window = window;
  message->body = WideString(tag);
  message->body.append(payload);
  if (list != nullptr) {
    list->append(std::move(message));
    return;
  }
  if (CopyDataQueue* queue = currentQueue()) queue->enqueue(std::move(message));
}

void sendEvent(platform::WindowHandle window, const WideString& target, WideString value,
               MessageList* list) {
  auto message = std::make_unique<QueuedMessage>();
  if (list != nullptr && list->collecting() != 0) {
    message->target = target;
    message->value = std::move(value);
  } else {
    message->window = window;
    message->body = encodeList({target, value}, kHostEventTag);
  }
  if (list != nullptr) {
    list->append(std::move(message));
    return;
  }
  if (CopyDataQueue* queue = currentQueue()) queue->enqueue(std::move(message));
}

void drain(MessageList* list) {
  if (list == nullptr) return;
  while (QueuedMessage* message = list->popFront()) {
    sendMessageNow(*message);
    delete message;
  }
  delete list;
}

}  // namespace tabulo
