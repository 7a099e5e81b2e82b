// EventSink: a real window of the platform layer that records every
// copy-data message it receives, for tests of host events and trace lines.
#ifndef TABULO_TESTS_SUPPORT_EVENT_SINK_H_
#define TABULO_TESTS_SUPPORT_EVENT_SINK_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

namespace tabulo::testing {

class EventSink {
 public:
  struct Message {
    uintptr_t tag;
    std::u16string body;  // the bytes as UTF-16 units
    uint32_t bytes;
  };

  explicit EventSink(const std::string& className = "TabuloTestHost",
                     const std::string& title = "test host", platform::WindowHandle parent = 0);
  platform::WindowHandle handle() const { return window_.handle(); }

  // Waits until at least `count` messages arrived (or the time is up) and
  // returns a copy of all received so far.
  std::vector<Message> waitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::vector<Message> received();
  // Forgets every message received so far; returns how many there were.
  size_t drain();

  // Host events as (target, value) pairs, decoded from bodies with the
  // host-event tag.
  static std::vector<std::pair<std::u16string, std::u16string>> events(
      const std::vector<Message>& messages);

 private:
  static void onMessage(void* self, uintptr_t tag, const void* bytes, uint32_t size);

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Message> messages_;
  platform::MessageWindow window_;
};

}  // namespace tabulo::testing

#endif  // TABULO_TESTS_SUPPORT_EVENT_SINK_H_
