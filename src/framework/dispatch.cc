#include "framework/dispatch.h"

#include <atomic>
#include <memory>
#include <vector>

#include "codec/encoded_list.h"
#include "framework/command_call.h"
#include "framework/command_registry.h"
#include "framework/moniker.h"
#include "framework/thread_registry.h"
#include "messaging/copy_data_queue.h"
#include "messaging/trace_monitor.h"
#include "platform/platform.h"
#include "platform/string_buffer.h"
#include "platform/thread.h"
#include "registry/call_sequencer.h"
#include "registry/instance.h"

namespace tabulo {
namespace {

constexpr int kStartAttempts = 10;

// Failed thread creations since the module was loaded, and dispatches that
// gave up; they only number the trace lines.
std::atomic<int32_t> gPuntCount{0};
std::atomic<int32_t> gFailureCount{0};
std::atomic<int32_t> gInjectedCreationFailures{0};

// What a worker thread receives. Owned by the dispatching thread until the
// worker is resumed, then by the worker.
struct CommandJob {
  CommandInvoker invoker = nullptr;
  InstanceRef instance;                  // keeps the engine alive while the job lives
  std::unique_ptr<CommandCall> call;
  platform::Semaphore* done = nullptr;   // synchronous calls only; not owned
  platform::ThreadHandle* thread = nullptr;
  uint32_t threadId = 0;
  bool registered = false;  // the thread registry holds the thread
  CallSequencer::Turn turn;
};

// Destroys a job: unregisters its thread, destroys the call, gives the
// instance's turn on, releases a waiting dispatcher, closes the handle.
void destroyJob(CommandJob* job) {
  // The handle is closed by whoever removes the registry entry: this thread,
  // or the module stop that ended it.
  bool ownsHandle = job->thread != nullptr;
  if (job->registered) {
    ThreadRegistry* registry = currentThreadRegistry();
    ownsHandle = registry == nullptr || registry->threads().erase(job->threadId);
  }
  job->call.reset();
  if (job->instance) job->instance->sequencer.leave(&job->turn);
  platform::Semaphore* done = job->done;
  platform::ThreadHandle* thread = job->thread;
  job->instance.reset();
  delete job;
  if (done != nullptr) done->release(1);
  if (ownsHandle) platform::closeThread(thread);
}

uint32_t runWorker(void* raw) {
  auto* job = static_cast<CommandJob*>(raw);
  if (job == nullptr) return 0;
  platform::comInitialize();
  ThreadRegistry* registry = job->registered ? currentThreadRegistry() : nullptr;
  if (registry != nullptr) {
    registry->waitForTurn(job->threadId, &job->instance->sequencer, &job->turn);
    registry->parking().parkIfAsked();  // woken by a stop: never returns
  } else {
    job->instance->sequencer.waitTurn(&job->turn);
  }
  try {
    const int32_t code = job->invoker(job->instance->engine, *job->call);
    job->call->finish(code);
  } catch (...) {
    const int32_t code = platform::codeOfCurrentException();
    try {
      job->call->finish(code);
    } catch (...) {
      // Memory ran out while reporting; the dispatcher is still released.
    }
  }
  // A stop under the loader lock ends this thread before it takes a lock of
  // ours again.
  if (registry != nullptr) registry->parking().parkIfAsked();
  destroyJob(job);
  platform::comUninitialize();
  return 0;
}

platform::ThreadHandle* createWorkerThread(CommandJob* job) try {
#if defined(TABULO_TEST_SEAMS)
  int32_t pending = gInjectedCreationFailures.load();
  while (pending > 0 && !gInjectedCreationFailures.compare_exchange_weak(pending, pending - 1)) {
  }
  if (pending > 0) return nullptr;
#endif
  // The thread keeps the module loaded until it has ended, so that a host
  // that unloads the module meanwhile never pulls the code from under it.
  return platform::createSuspendedThread(&runWorker, job, &job->threadId,
                                         /*keepsModuleLoaded=*/true);
} catch (...) {
  return nullptr;  // no memory for the thread's record: a failed attempt
}

uint32_t lastCreationError() {
#if defined(TABULO_TEST_SEAMS)
  return 8;  // the seam reports "not enough memory"
#else
  return platform::lastError();
#endif
}

// Returns 1 when the job's thread runs; 0 when none could be created (the
// job is then finished with -6 and destroyed). Never throws: the job has its
// place in its instance's line, which only the job's destruction gives up.
int32_t startWorker(CommandJob* job) {
  int32_t failures = 0;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    job->thread = createWorkerThread(job);
    if (job->thread != nullptr) break;
    ++failures;
    const int32_t punt = ++gPuntCount;
    traceLine(u"Punting.  #%d,  Error 0x%08x", {punt, lastCreationError()});
    platform::sleepMilliseconds(10);
  }
  if (failures > 0) {
    platform::sleepMilliseconds(10);
    traceLine(u"*********************  Punted %d times", {failures});
  }
  if (job->thread != nullptr) {
    if (ThreadRegistry* registry = currentThreadRegistry()) {
      try {
        registry->threads().set(job->threadId, job->thread);
        job->registered = true;
      } catch (...) {
        // No memory for the entry: the thread runs unregistered and closes
        // its own handle; the module stop still waits for it.
      }
    }
    platform::resumeThread(job->thread);
    return 1;
  }
  const int32_t failure = ++gFailureCount;
  traceLine(u"Problem creating a thread!  Failure #%d", {failure});
  try {
    job->call->finish(-6);
  } catch (...) {
    // The code could not be reported; the caller still learns -6 below.
  }
  destroyJob(job);
  return 0;
}

void rewriteFilePaths(CommandCall& call) {
  CallData& data = call.data();
  // Collect first, rewrite after: the walk holds only the map's own mutex
  // and is not disturbed by the stores.
  std::vector<std::pair<WideString, WideString>> rewrites;
  auto position = data.parameters.firstPosition();
  WideString key;
  WideString value;
  while (!position.atEnd() && data.parameters.nextEntry(&position, &key, &value)) {
    if (isFilespec(*data.descriptor, key) != 0) rewrites.emplace_back(key, applyMoniker(value));
  }
  for (auto& [name, rewritten] : rewrites) data.parameters.set(name, rewritten);
}

}  // namespace

void failNextThreadCreations(int32_t count) { gInjectedCreationFailures.store(count); }

int32_t dispatchRequest(const char16_t* request, int32_t length, int32_t* slot,
                        char16_t** results) {
  if (request == nullptr) return 0;
  auto call = std::make_unique<CommandCall>();
  call->returnCodeSlot = slot;
  ParsedRequest parsed = parseRequest(request, length);
  call->data().returnTarget = parsed.returnTarget;
  for (const auto& [name, value] : parsed.parameters) call->addParameter(name, value);

  InstanceRef instance = findInstance(parsed.alias);
  if (!instance) {
    call->finish(-2);
    return 0;
  }
  const std::optional<CommandBinding> binding = findBinding(parsed.command);
  if (!binding) {
    call->finish(-3);
    return 0;
  }
  const bool synchronous = slot != nullptr;
  if (synchronous && binding->async != 0) {
    call->finish(-5);
    return 0;
  }
  call->data().descriptor = findDescriptor(parsed.command);
  if (call->data().descriptor != nullptr) rewriteFilePaths(*call);

  std::unique_ptr<platform::Semaphore> done;
  std::unique_ptr<MessageList> collector;
  if (synchronous) {
    done = std::make_unique<platform::Semaphore>(0, 1);
    collector = std::make_unique<MessageList>(1);
    call->data().collector = collector.get();
  }
  auto* job = new CommandJob;
  job->invoker = binding->invoker;
  job->instance = instance;
  job->call = std::move(call);
  job->done = done.get();
  instance->sequencer.enter(&job->turn);
  const int32_t result = startWorker(job) != 0 ? 0 : -6;

  if (synchronous) {
    done->wait();
    std::vector<std::pair<WideString, WideString>> pairs;
    while (std::unique_ptr<QueuedMessage> entry{collector->popBack()}) {
      pairs.emplace_back(std::move(entry->target), std::move(entry->value));
    }
    if (results != nullptr) {
      WideString list = buildResultList(std::move(pairs));
      platform::freeStringBuffer(*results);
      *results = list.release();
    }
    drain(collector.release());
  }
  return result;
}

}  // namespace tabulo
