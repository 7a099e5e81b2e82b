// EventWindow: the host's window, which receives the plugin's host events.
//
// An asynchronous call reports through copy-data messages sent to the window
// that the host named with Set of "Plugin_Window": one event per output the
// command set, then one for its return code, each a (target, value) pair.
// This window keeps every host event in a log, numbered from 0 in arrival
// order; messages that are not host events are counted and dropped.
//
// Readers never take events away: each keeps its own position in the log
// (since, waitFor), so a printer and a waiter can look at the same events.
// forget() trims old events once no reader needs them.
//
// Thread safety: the platform delivers messages on the window's own thread;
// every other member may be called from any thread. The listener runs on
// the window's thread after each event is logged, with no lock held, and
// must not destroy the window.
#ifndef TABULO_HOST_EVENT_WINDOW_H_
#define TABULO_HOST_EVENT_WINDOW_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/request.h"
#include "platform/window.h"

namespace tabulo::host {

class EventWindow {
 public:
  using Listener = std::function<void()>;

  EventWindow() = default;
  ~EventWindow() { destroy(); }
  EventWindow(const EventWindow&) = delete;
  EventWindow& operator=(const EventWindow&) = delete;

  // Creates a top-level window with this title. False when the platform
  // refuses (on POSIX: no safe window directory).
  bool create(const std::string& title);
  // Removes the window; waits until no message is being handled.
  void destroy();
  platform::WindowHandle handle() const { return window_.handle(); }

  void setListener(Listener listener);

  // The number the next event will get.
  uint64_t end() const;
  // The events numbered from `from` on (those still kept), oldest first.
  std::vector<Delivery> since(uint64_t from) const;
  // Waits until an event under `target` numbered `from` or later has
  // arrived; true with its number in *index, false when the time is up.
  bool waitFor(std::u16string_view target, uint64_t from, std::chrono::milliseconds limit,
               uint64_t* index = nullptr) const;
  // Drops the events numbered below `before`.
  void forget(uint64_t before);
  // Copy-data messages that were not host events.
  uint64_t foreignMessages() const;

 private:
  static void onMessage(void* self, uintptr_t tag, const void* bytes, uint32_t size);
  bool findLocked(std::u16string_view target, uint64_t from, uint64_t* index) const;

  platform::MessageWindow window_;

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  // Guarded by mutex_: the log holds events first_ .. first_ + size - 1.
  std::deque<Delivery> log_;
  uint64_t first_ = 0;
  uint64_t foreign_ = 0;
  Listener listener_;
};

}  // namespace tabulo::host

#endif  // TABULO_HOST_EVENT_WINDOW_H_
