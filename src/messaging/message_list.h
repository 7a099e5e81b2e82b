// MessageList: a guarded list of QueuedMessage entries.
//
// With `collecting` set it is the OutputCollector of a synchronous call and
// holds (target, value) pairs; otherwise it holds messages ready to be sent
// (window, body). Entries are appended at the tail. The list owns its
// entries; every field is guarded by mutex().
#ifndef TABULO_MESSAGING_MESSAGE_LIST_H_
#define TABULO_MESSAGING_MESSAGE_LIST_H_

#include <cstdint>
#include <memory>

#include "foundation/lists.h"
#include "foundation/wide_string.h"
#include "platform/platform.h"
#include "platform/sync.h"

namespace tabulo {

struct QueuedMessage {
  platform::WindowHandle window = 0;  // 0 in a collected pair
  WideString body;                    // tag + EncodedList; empty in a pair
  WideString target;                  // target of a collected pair
  WideString value;                   // value of a collected pair
};

class MessageList {
 public:
  explicit MessageList(int32_t collecting) : collecting_(collecting) {}
  // Frees the entries still held (without sending them).
  ~MessageList();
  MessageList(const MessageList&) = delete;
  MessageList& operator=(const MessageList&) = delete;

  int32_t collecting() const { return collecting_; }

  // Each takes the mutex for one step. Ownership of entries moves in and out.
  // Takes the entry; nothing is lost if the append itself fails.
  void append(std::unique_ptr<QueuedMessage> message) TABULO_EXCLUDES(mutex_);
  QueuedMessage* popFront() TABULO_EXCLUDES(mutex_);
  QueuedMessage* popBack() TABULO_EXCLUDES(mutex_);
  bool isEmpty() TABULO_EXCLUDES(mutex_);
  int32_t count() TABULO_EXCLUDES(mutex_);

 private:
  platform::Mutex mutex_;
  PointerList entries_ TABULO_GUARDED_BY(mutex_);  // QueuedMessage*, owned
  const int32_t collecting_;
};

}  // namespace tabulo

#endif  // TABULO_MESSAGING_MESSAGE_LIST_H_
