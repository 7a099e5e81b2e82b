// Helper threads stay within the processors that their creator may use when
// it starts them, however the host has changed those since.
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <vector>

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

// The processors a helper may run on once it runs its procedure.
cpu_set_t helperProcessors() {
  cpu_set_t seen;
  CPU_ZERO(&seen);
  ThreadHandle* helper = startHelperThread(
      [](void* raw) -> uint32_t {
        auto* set = static_cast<cpu_set_t*>(raw);
        pthread_getaffinity_np(pthread_self(), sizeof *set, set);
        return 0;
      },
      &seen);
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
  for (const std::vector<int>& allowed :
       std::vector<std::vector<int>>{{a, b}, {a}, {a, b}, {b}}) {
    const cpu_set_t set = setOf(allowed);
    setCallerProcessors(set);
    const cpu_set_t seen = helperProcessors();
    EXPECT_TRUE(CPU_EQUAL(&seen, &set)) << "allowed " << allowed.size() << " processor(s), first "
                                        << allowed[0];
  }
  setCallerProcessors(original);
}

}  // namespace
}  // namespace tabulo::platform
