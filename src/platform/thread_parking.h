// Ending the module's own threads at an unload under the Windows loader lock.
//
// There nobody may wait for a thread to end, so the module's threads are
// ended where they are (terminateThread). A thread ended inside a wait on a
// slim lock or a condition variable can leave the system's record of that
// wait, which lives on the thread's stack, linked in process-wide tables
// after the stack and the module are gone; the host's later waits may then
// walk it. So every thread of ours that the stop ends is first parked: the
// stop step asks (askThreadsToPark) and wakes it; the thread, once it is out
// of every lock and wait of ours, calls its group's parkIfAsked, says it is
// parked and sleeps in a plain sleep; the stop step waits until all of the
// group it expects have parked (waitUntilParked), or the limit has passed,
// and only then ends them. A thread busy in a long scan is in no wait of ours: when the limit
// passes it is ended where it runs.
//
// Used by the delivery queue's worker, the standby helper threads and the
// command threads. On POSIX the module's stop may wait, so nothing parks:
// the threads return instead.
//
// Thread safety: every function may be called from any thread.
#ifndef TABULO_PLATFORM_THREAD_PARKING_H_
#define TABULO_PLATFORM_THREAD_PARKING_H_

#include <atomic>
#include <cstdint>

namespace tabulo::platform {

// How long a stop under the loader lock waits for threads to park, in all:
// the groups share one deadline, measured on the monotonic clock from the
// moment the stop asked.
constexpr uint32_t kParkWaitMilliseconds = 5000;

// The stop step (under the loader lock only): from now on parkIfAsked parks,
// and the parking deadline is set.
void askThreadsToPark();
// True once askThreadsToPark was called.
bool parkingAsked();
// The one deadline of every waitUntilParked, on the monotonic clock; 0 gives
// each wait kParkWaitMilliseconds from its own start. askThreadsToPark sets
// it; tests may set it directly.
void setParkingDeadline(uint64_t monotonicMilliseconds);

// The threads that one stop step ends, counted as they park.
class ParkingGroup {
 public:
  ParkingGroup() = default;
  ParkingGroup(const ParkingGroup&) = delete;
  ParkingGroup& operator=(const ParkingGroup&) = delete;

  // Called by a thread of the group where it holds no lock of ours and waits
  // for nothing of ours: when the stop asked, counts itself parked and
  // sleeps until it is ended (never returns); otherwise returns at once.
  void parkIfAsked();
  // The number of the group's threads parked so far.
  int32_t parked() const { return parked_.load(); }
  // Waits until parked() reaches `count` or the parking deadline passes
  // (kParkWaitMilliseconds after askThreadsToPark, or from now when nobody
  // asked), serving meanwhile the sends to this thread's windows (a thread
  // may be in one). Returns at once when the whole process is ending. True
  // when all parked.
  bool waitUntilParked(int32_t count);

 private:
  std::atomic<int32_t> parked_{0};
};

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_THREAD_PARKING_H_
