/*
 * Each copy-data message is decoded on the window's thread and, if it is a host event, appended to
 * the log under mutex_; waiters and the listener are told once the lock is released. An event's
 * number is its index in log_ plus first_, so numbers stay valid when forget() trims the front.
 * Readers start at the larger of their own position and first_, so a position that was trimmed
 * away resumes at the oldest event kept.
 */
#include "host/event_window.h"

namespace tabulo::host {
namespace {

// The class name the host's window is registered under; the module finds
// its trace monitor by another one, so the two never meet.
constexpr const char* kWindowClass = "TabuloHost";

}  // namespace

// Message-only: events need no desktop (a service, a scheduled task, a
// session without a display).
bool EventWindow::create(const std::string& title) {
  return window_.create(kWindowClass, title, platform::kMessageOnlyParent, &EventWindow::onMessage,
                        this);
}

void EventWindow::destroy() { window_.destroy(); }

void EventWindow::setListener(Listener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

void EventWindow::onMessage(void* raw, uintptr_t, const void* bytes, uint32_t size) {
  auto* self = static_cast<EventWindow*>(raw);
  std::optional<Delivery> event = decodeHostEvent(bytes, size);
  Listener listener;
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!event) {
      ++self->foreign_;
      return;
    }
    self->log_.push_back(std::move(*event));
    // The copy lets setListener swap the listener while this one runs; a replaced listener may
    // therefore still be called once more.
    listener = self->listener_;
  }
  self->arrived_.notify_all();
  if (listener) listener();
}

uint64_t EventWindow::end() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_ + log_.size();
}

std::vector<Delivery> EventWindow::since(uint64_t from) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Delivery> out;
  for (uint64_t n = std::max(from, first_); n < first_ + log_.size(); ++n) {
    out.push_back(log_[n - first_]);
  }
  return out;
}

bool EventWindow::findLocked(std::u16string_view target, uint64_t from, uint64_t* index) const {
  // With first_ = 5, three events kept and from = 2, this visits numbers 5 to 7, which are log_[0]
  // to log_[2].
  for (uint64_t n = std::max(from, first_); n < first_ + log_.size(); ++n) {
    if (log_[n - first_].target == target) {
      if (index != nullptr) *index = n;
      return true;
    }
  }
  return false;
}

bool EventWindow::waitFor(std::u16string_view target, uint64_t from,
                          std::chrono::milliseconds limit, uint64_t* index) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate runs with mutex_ held and before any waiting, so an event already in the log
  // returns at once. On a timeout *index keeps its old value.
  return arrived_.wait_for(lock, limit, [&] { return findLocked(target, from, index); });
}

void EventWindow::forget(uint64_t before) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stopping at an empty log keeps first_ from passing end(), so a large `before` leaves no gap in
  // the numbering.
  while (first_ < before && !log_.empty()) {
    log_.pop_front();
    ++first_;
  }
}

uint64_t EventWindow::foreignMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return foreign_;
}

}  // namespace tabulo::host
