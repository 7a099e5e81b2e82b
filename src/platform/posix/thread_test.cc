// Helper threads stay within the processors that their creator may use when
// it starts them, however the host has changed those since: new helper
// threads and standby ones handed a run alike.
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <vector>

#include "platform/helper_threads.h"

namespace tabulo::platform {
namespace {

cpu_set_t callerProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  pthread_getaffinity_np(pthread_self(), sizeof set, &set);
  return set;
}

void setCallerProcessors(const cpu_set_t& set) {
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof set, &set), 0);
}

uint32_t readOwnProcessors(void* raw) {
  auto* set = static_cast<cpu_set_t*>(raw);
  pthread_getaffinity_np(pthread_self(), sizeof *set, set);
  return 0;
}

// The processors a helper may run on once it runs its procedure: a thread
// of its own, or a HelperRun (a standby thread when HelperThreads live).
cpu_set_t helperProcessors(bool run) {
  cpu_set_t seen;
  CPU_ZERO(&seen);
  if (run) {
    HelperRun helper(readOwnProcessors, &seen);
    EXPECT_TRUE(helper.started());
    helper.wait();
    return seen;
  }
  ThreadHandle* helper = startHelperThread(readOwnProcessors, &seen);
  EXPECT_NE(helper, nullptr);
  if (helper != nullptr) joinThread(helper);
  return seen;
}

cpu_set_t setOf(const std::vector<int>& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int processor : processors) CPU_SET(processor, &set);
  return set;
}

TEST(HelperThread, RunsOnlyWhereItsCreatorMayRunAtItsStart) {
  const cpu_set_t original = callerProcessors();
  std::vector<int> usable;
  for (int i = 0; i < CPU_SETSIZE && usable.size() < 2; ++i) {
    if (CPU_ISSET(i, &original)) usable.push_back(i);
  }
  if (usable.size() < 2) GTEST_SKIP() << "needs two processors";
  const int a = usable[0];
  const int b = usable[1];
  // The host's choices, one after the other, as between two searches: the
  // whole set, one processor, two again, then the other one alone.
  // Each choice is tried with a new thread, then twice with a standby
  // thread, which served the previous choice.
  HelperThreads standby;
  for (const std::vector<int>& allowed :
       std::vector<std::vector<int>>{{a, b}, {a}, {a, b}, {b}}) {
    const cpu_set_t set = setOf(allowed);
    setCallerProcessors(set);
    for (const bool run : {false, true, true}) {
      const cpu_set_t seen = helperProcessors(run);
      EXPECT_TRUE(CPU_EQUAL(&seen, &set)) << "allowed " << allowed.size()
                                          << " processor(s), first " << allowed[0]
                                          << (run ? ", standby thread" : ", new thread");
    }
  }
  EXPECT_EQ(standby.standbyCount(), 1);
  setCallerProcessors(original);
}

}  // namespace
}  // namespace tabulo::platform
