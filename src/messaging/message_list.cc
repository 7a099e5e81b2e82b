/*
 * Guards a pointer list with one mutex, held for a single step per call; append takes ownership,
 * the pops hand it to the caller, and the destructor frees what remains.
 */
#include "messaging/message_list.h"

namespace tabulo {

MessageList::~MessageList() {
  platform::MutexLock lock(mutex_);
  while (!entries_.isEmpty()) delete static_cast<QueuedMessage*>(entries_.popFront());
}

void MessageList::append(std::unique_ptr<QueuedMessage> message) {
  platform::MutexLock lock(mutex_);
  // Pushed before the release, so a push that throws leaves the unique_ptr to free the entry.
  entries_.pushBack(message.get());
  message.release();  // the list owns it now
}

QueuedMessage* MessageList::popFront() {
  platform::MutexLock lock(mutex_);
  return static_cast<QueuedMessage*>(entries_.popFront());
}

QueuedMessage* MessageList::popBack() {
  platform::MutexLock lock(mutex_);
  return static_cast<QueuedMessage*>(entries_.popBack());
}

bool MessageList::isEmpty() {
  platform::MutexLock lock(mutex_);
  return entries_.isEmpty();
}

int32_t MessageList::count() {
  platform::MutexLock lock(mutex_);
  return entries_.count();
}

}  // namespace tabulo
