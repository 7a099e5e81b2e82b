// CallSequencer: runs the commands of one instance one at a time, in the
// order in which they were dispatched.
//
// Every call still gets its own thread. The dispatching thread takes the
// call's place in line (enter) before the worker starts; the worker waits for
// its turn (waitTurn) and gives the turn on when its job is destroyed
// (leave). A place that leaves before its turn came is taken out of line.
// All fields are guarded by mutex_; a Turn's semaphore is released exactly
// once, when it reaches the head of the line.
#ifndef TABULO_REGISTRY_CALL_SEQUENCER_H_
#define TABULO_REGISTRY_CALL_SEQUENCER_H_

#include "platform/sync.h"

namespace tabulo {

class CallSequencer {
 public:
  struct Turn {
    platform::Semaphore ready{0, 1};
    Turn* next = nullptr;
    Turn* prev = nullptr;
    bool inLine = false;
  };

  CallSequencer() = default;
  CallSequencer(const CallSequencer&) = delete;
  CallSequencer& operator=(const CallSequencer&) = delete;

  void enter(Turn* turn) TABULO_EXCLUDES(mutex_);
  void waitTurn(Turn* turn) { (void)turn->ready.wait(); }
  void leave(Turn* turn) TABULO_EXCLUDES(mutex_);

 private:
  platform::Mutex mutex_;
  Turn* head_ TABULO_GUARDED_BY(mutex_) = nullptr;  // holds the running turn
  Turn* tail_ TABULO_GUARDED_BY(mutex_) = nullptr;
};

}  // namespace tabulo

#endif  // TABULO_REGISTRY_CALL_SEQUENCER_H_
