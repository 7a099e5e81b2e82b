// Helper runs on standby threads: reused while they wait, a thread of its
// own for a run beyond them, every run finished before wait() returns.
#include "platform/helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tabulo::platform {
namespace {

struct Record {
  std::atomic<uint32_t> threadId{0};
  std::atomic<int> runs{0};
  bool finished = false;  // written by the run, read after wait()
};

uint32_t recordRun(void* raw) {
  auto* record = static_cast<Record*>(raw);
  record->threadId.store(currentThreadId());
  record->runs.fetch_add(1);
  sleepMilliseconds(2);
  record->finished = true;
  return 0;
}

TEST(HelperThreads, ALaterRunReusesTheWaitingThread) {
  HelperThreads standby;
  std::vector<uint32_t> threads;
  for (int i = 0; i < 5; ++i) {
    Record record;
    HelperRun run(recordRun, &record);
    ASSERT_TRUE(run.started());
    run.wait();
    EXPECT_TRUE(record.finished);
    EXPECT_EQ(record.runs.load(), 1);
    threads.push_back(record.threadId.load());
  }
  for (uint32_t id : threads) EXPECT_EQ(id, threads[0]);
  EXPECT_NE(threads[0], currentThreadId());
  EXPECT_EQ(standby.standbyCount(), 1);
}

// Runs that hold their threads until all of them have started: two more
// than the standby threads.
constexpr int kGatheredRuns = HelperThreads::kStandbyHelpers + 2;
struct Gathering {
  std::atomic<int> started{0};
  Semaphore release{0, kGatheredRuns};
  Record records[kGatheredRuns];
};

struct GatheredRun {
  Gathering* gathering;
  int index;
};

uint32_t gatheredRun(void* raw) {
  auto* run = static_cast<GatheredRun*>(raw);
  run->gathering->started.fetch_add(1);
  run->gathering->release.wait();
  return recordRun(&run->gathering->records[run->index]);
}

TEST(HelperThreads, RunsBeyondTheStandbyThreadsGetThreadsOfTheirOwn) {
  HelperThreads standby;
  Gathering gathering;
  constexpr int kRuns = kGatheredRuns;
  GatheredRun parts[kRuns];
  std::vector<std::unique_ptr<HelperRun>> runs;
  for (int i = 0; i < kRuns; ++i) {
    parts[i] = {&gathering, i};
    runs.push_back(std::make_unique<HelperRun>(gatheredRun, &parts[i]));
    ASSERT_TRUE(runs.back()->started());
  }
  while (gathering.started.load() < kRuns) sleepMilliseconds(1);
  EXPECT_EQ(standby.standbyCount(), HelperThreads::kStandbyHelpers);
  gathering.release.release(kRuns);
  runs.clear();  // each waits for its run
  for (const Record& record : gathering.records) {
    EXPECT_TRUE(record.finished);
    EXPECT_EQ(record.runs.load(), 1);
  }
}

TEST(HelperThreads, WithoutStandbyThreadsARunHasAThreadOfItsOwn) {
  {
    HelperThreads standby;
    Record record;
    HelperRun run(recordRun, &record);
  }  // the run ends, then the standby thread
  Record record;
  {
    HelperRun run(recordRun, &record);
    EXPECT_TRUE(run.started());
  }
  EXPECT_TRUE(record.finished);
  EXPECT_EQ(record.runs.load(), 1);
}

}  // namespace
}  // namespace tabulo::platform
