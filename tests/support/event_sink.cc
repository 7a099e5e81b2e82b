/*
 * Collects window messages for tests to inspect. The window's callback appends each one under a
 * mutex and wakes waiters; readers take copies under the same mutex, so they can examine them
 * while more arrive. Decoding host events works on such a copy and needs no lock.
 */
#include "support/event_sink.h"

#include "support/fixtures.h"
#include "support/requests.h"

namespace tabulo::testing {

EventSink::EventSink(const std::string& className, const std::string& title,
                     platform::WindowHandle parent) {
  useFreshWindowDirectory();
  // window_ is declared last, so the mutex and list that the callback uses exist before it and
  // outlive it.
  window_.create(className, title, parent, &EventSink::onMessage, this);
}

void EventSink::onMessage(void* raw, uintptr_t tag, const void* bytes, uint32_t size) {
  auto* self = static_cast<EventSink*>(raw);
  // An odd last byte is left out of the body but counted in the size: 5 bytes give two units.
  Message message{tag, std::u16string(static_cast<const char16_t*>(bytes), size / 2), size};
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->messages_.push_back(std::move(message));
  self->arrived_.notify_all();
}

std::vector<EventSink::Message> EventSink::waitFor(size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // When time runs out, the copy returned may hold fewer than `count` messages.
  arrived_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
  return messages_;
}

std::vector<EventSink::Message> EventSink::received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

size_t EventSink::drain() {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t count = messages_.size();
  messages_.clear();
  // clear() alone would keep the capacity, which would weigh on memory readings.
  messages_.shrink_to_fit();
  return count;
}

std::vector<std::pair<std::u16string, std::u16string>> EventSink::events(
    const std::vector<Message>& messages) {
  static const std::u16string kTag = u"B9A8638E9F624A5796B7BAFF89AD132C";
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (const Message& m : messages) {
    if (m.body.compare(0, kTag.size(), kTag) != 0) continue;
    const auto items = decode(m.body.substr(kTag.size()));
    if (items.size() == 2) out.emplace_back(items[0], items[1]);
  }
  return out;
}

}  // namespace tabulo::testing
