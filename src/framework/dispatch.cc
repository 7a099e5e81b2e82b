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

// One dispatched call: a record in its instance's line until its turn, then
// run by the line's thread. Owned by the dispatching thread until it is
// given to a thread or put in line, then by the line's holder.
struct CommandJob : CallSequencer::Entry {
  CommandInvoker invoker = nullptr;
  InstanceRef instance;                  // keeps the engine alive while the job lives
  std::unique_ptr<CommandCall> call;
  platform::Semaphore* done = nullptr;   // synchronous calls only; not owned
};

// A command thread: it runs the line of one instance, from `first` on, and
// ends when the line is empty. Owned by the thread once resumed.
struct CommandThread {
  CommandJob* first = nullptr;
  platform::ThreadHandle* handle = nullptr;
  uint32_t id = 0;
  bool registered = false;  // the thread registry holds the thread
};

// Ends a job that has been run or could not be: destroys the call, stops
// counting it, releases a waiting dispatcher.
void finishJob(CommandJob* job) {
  job->call.reset();
  if (ThreadRegistry* registry = currentThreadRegistry()) registry->callEnds();
  platform::Semaphore* done = job->done;
  delete job;
  if (done != nullptr) done->release(1);
}

// Runs one job's command and reports its code; never throws. A call that
// waited in line and whose alias was unloaded (or loaded afresh) before its
// turn came does not run: it reports -2, as a call to an unknown alias
// does. A call whose turn came at once, when it was dispatched, runs.
void runJob(CommandJob* job, bool waited) {
  try {
    const int32_t code = waited && job->instance->unloaded.load()
                             ? -2
                             : job->invoker(job->instance->engine, *job->call);
    job->call->finish(code);
  } catch (...) {
    const int32_t code = platform::codeOfCurrentException();
    try {
      job->call->finish(code);
    } catch (...) {
      // Memory ran out while reporting; the dispatcher is still released.
    }
  }
}

// The next job of a line whose holder is done with its own, or null when
// the line has become idle.
CommandJob* nextInLine(const InstanceRef& instance) {
  return static_cast<CommandJob*>(instance->sequencer.next());
}

uint32_t runCommandThread(void* raw) {
  auto* self = static_cast<CommandThread*>(raw);
  if (self == nullptr) return 0;
  platform::comInitialize();
  ThreadRegistry* registry = self->registered ? currentThreadRegistry() : nullptr;
  // Holds the instance, and so its line, until the line is idle.
  const InstanceRef instance = self->first->instance;
  for (CommandJob* job = self->first; job != nullptr;) {
    // A stop under the loader lock ends this thread here, out of every lock
    // and wait of ours: before a call, and after one.
    if (registry != nullptr) registry->parking().parkIfAsked();
    runJob(job, /*waited=*/job != self->first);
    if (registry != nullptr) registry->parking().parkIfAsked();
    // The line is given on (or left idle) before the call's dispatcher is
    // released, so that a call dispatched after a synchronous one returned
    // finds the line as that one left it.
    CommandJob* const following = nextInLine(instance);
    finishJob(job);
    job = following;
  }
  // The handle is closed by whoever removes the registry entry: this thread,
  // or the module stop that ended it.
  bool ownsHandle = true;
  if (self->registered) {
    ThreadRegistry* current = currentThreadRegistry();
    ownsHandle = current == nullptr || current->threads().erase(self->id);
  }
  platform::ThreadHandle* handle = self->handle;
  delete self;
  platform::comUninitialize();
  if (ownsHandle) platform::closeThread(handle);
  return 0;
}

platform::ThreadHandle* createCommandThread(CommandThread* thread) try {
#if defined(TABULO_TEST_SEAMS)
  int32_t pending = gInjectedCreationFailures.load();
  while (pending > 0 && !gInjectedCreationFailures.compare_exchange_weak(pending, pending - 1)) {
  }
  if (pending > 0) return nullptr;
#endif
  // The thread keeps the module loaded until it has ended, so that a host
  // that unloads the module meanwhile never pulls the code from under it.
  return platform::createSuspendedThread(&runCommandThread, thread, &thread->id,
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

// Starts a thread for a line that the caller holds, to run `job` and what
// follows it in line. Each failed attempt is traced and the next follows at
// once: the caller waits for nothing but the attempts themselves. True when
// the thread runs; false when none could be made, and `job` has then been
// finished with -6 (the line stays the caller's). Never throws.
bool startCommandThread(CommandJob* job) {
  CommandThread* thread = nullptr;
  int32_t failures = 0;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    // No memory for the thread's own record is a failed attempt too.
    try {
      if (thread == nullptr) thread = new CommandThread{job};
    } catch (...) {
    }
    if (thread != nullptr) thread->handle = createCommandThread(thread);
    if (thread != nullptr && thread->handle != nullptr) break;
    ++failures;
    const int32_t punt = ++gPuntCount;
    traceLine(u"Punting.  #%d,  Error 0x%08x", {punt, lastCreationError()});
  }
  if (failures > 0) traceLine(u"*********************  Punted %d times", {failures});
  if (thread != nullptr && thread->handle != nullptr) {
    if (ThreadRegistry* registry = currentThreadRegistry()) {
      try {
        registry->threads().set(thread->id, thread->handle);
        thread->registered = true;
      } catch (...) {
        // No memory for the entry: the thread runs unregistered and closes
        // its own handle; the module stop still waits for it.
      }
    }
    platform::resumeThread(thread->handle);
    return true;
  }
  delete thread;
  const int32_t failure = ++gFailureCount;
  traceLine(u"Problem creating a thread!  Failure #%d", {failure});
  try {
    job->call->finish(-6);
  } catch (...) {
    // The code could not be reported; the caller still learns -6.
  }
  finishJob(job);
  return false;
}

// For a caller that has just been given an idle line with `job`: starts
// the line's thread. When no thread can be made, `job` reports -6, and so
// does each call that came into line meanwhile and finds no thread either,
// until a thread starts or the line is idle again. Returns whether `job`
// itself got a thread.
bool startLine(CommandJob* job) {
  const InstanceRef instance = job->instance;
  const bool started = startCommandThread(job);
  if (started) return true;
  for (CommandJob* next = nextInLine(instance); next != nullptr; next = nextInLine(instance)) {
    if (startCommandThread(next)) break;
  }
  return false;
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
  if (ThreadRegistry* registry = currentThreadRegistry()) registry->callBegins();
  // A call that finds its instance busy waits in line as this record; the
  // thread that runs the line takes it in its turn.
  int32_t result = 0;
  if (instance->sequencer.enter(job)) result = startLine(job) ? 0 : -6;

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
