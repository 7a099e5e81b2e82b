#include "registry/call_sequencer.h"

namespace tabulo {

void CallSequencer::enter(Turn* turn) {
  platform::MutexLock lock(mutex_);
  turn->inLine = true;
  turn->prev = tail_;
  turn->next = nullptr;
  if (tail_ != nullptr) tail_->next = turn; else head_ = turn;
  tail_ = turn;
  if (head_ == turn) turn->ready.release(1);
}

void CallSequencer::leave(Turn* turn) {
  platform::MutexLock lock(mutex_);
  if (!turn->inLine) return;
  turn->inLine = false;
  const bool wasHead = head_ == turn;
  if (turn->prev != nullptr) turn->prev->next = turn->next; else head_ = turn->next;
  if (turn->next != nullptr) turn->next->prev = turn->prev; else tail_ = turn->prev;
  if (wasHead && head_ != nullptr) head_->ready.release(1);
}

}  // namespace tabulo
