/*
 * Keeps a first-in, first-out line linked through the entries themselves, so queuing allocates
 * nothing.
 */
#include "registry/call_sequencer.h"

namespace tabulo {

bool CallSequencer::enter(Entry* entry) {
  platform::MutexLock lock(mutex_);
  entry->next = nullptr;
  if (!held_) {
    held_ = true;
    return true;
  }
  if (tail_ != nullptr) tail_->next = entry; else head_ = entry;
  tail_ = entry;
  return false;
}

CallSequencer::Entry* CallSequencer::next() {
  platform::MutexLock lock(mutex_);
  Entry* entry = head_;
  if (entry == nullptr) {
    held_ = false;
    return nullptr;
  }
  head_ = entry->next;
  // With a stale tail, the next queued entry would hang behind one already given out and never be
  // reached from head_.
  if (head_ == nullptr) tail_ = nullptr;
  entry->next = nullptr;
  return entry;
}

}  // namespace tabulo
