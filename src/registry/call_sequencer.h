// CallSequencer: runs the commands of one instance one at a time, in the
// order in which they were dispatched.
//
// A call that finds its instance busy waits as a record in the line, with
// no thread of its own. Whoever holds the line runs its call and then takes
// the next record (next()) and runs that one too, until the line is empty:
// so a busy instance has exactly one thread, however many calls wait.
//
// enter() gives the line to the caller when it was idle (true): the caller
// then runs the entry, or hands the line to a thread that does. Otherwise
// the entry is queued (false) and will be handed to the holder by next().
// All fields are guarded by mutex_; an entry is owned by its holder once
// next() or enter() has given it out.
#ifndef TABULO_REGISTRY_CALL_SEQUENCER_H_
#define TABULO_REGISTRY_CALL_SEQUENCER_H_

#include <cstdint>

#include "platform/sync.h"

namespace tabulo {

class CallSequencer {
 public:
  struct Entry {
    Entry* next = nullptr;  // in the line; guarded by the sequencer's mutex
  };

  CallSequencer() = default;
  CallSequencer(const CallSequencer&) = delete;
  CallSequencer& operator=(const CallSequencer&) = delete;

  // True: the line was idle and is now the caller's, to run `entry`.
  // False: `entry` waits in line.
  bool enter(Entry* entry) TABULO_EXCLUDES(mutex_);
  // For the line's holder, done with its entry: the next waiting entry, now
  // the holder's to run; or null, and the line is idle again.
  Entry* next() TABULO_EXCLUDES(mutex_);

 private:
  platform::Mutex mutex_;
  bool held_ TABULO_GUARDED_BY(mutex_) = false;  // an entry is being run
  Entry* head_ TABULO_GUARDED_BY(mutex_) = nullptr;
  Entry* tail_ TABULO_GUARDED_BY(mutex_) = nullptr;
};

}  // namespace tabulo

#endif  // TABULO_REGISTRY_CALL_SEQUENCER_H_
