/*
 * Draws a status line from a background thread that sleeps on a condition variable between
 * redraws, so stop() can end it without waiting out the interval.
 */
#include "host/shell/working_indicator.h"

#include <chrono>
#include <cstdio>

namespace tabulo::shell {
namespace {

constexpr auto kQuietPeriod = std::chrono::milliseconds(500);
constexpr auto kRefresh = std::chrono::milliseconds(100);

}  // namespace

void WorkingIndicator::start(const std::string& what) {
  if (!enabled_) return;
  // Assigning to a std::thread that is still joinable calls std::terminate, so an earlier run is
  // joined first.
  stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
  }
  thread_ = std::thread(&WorkingIndicator::run, this, what);
}

void WorkingIndicator::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  wake_.notify_all();
  // Joined before the clear, so that no late status() call can draw the line again.
  thread_.join();
  console_.clearStatus();
}

void WorkingIndicator::run(std::string what) {
  const auto begin = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_for(lock, kQuietPeriod, [&] { return !running_; })) return;
  do {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    char text[160];
    std::snprintf(text, sizeof(text), "working... %s %.1f s", what.c_str(), seconds);
    console_.status(text);
  } while (!wake_.wait_for(lock, kRefresh, [&] { return !running_; }));
}

}  // namespace tabulo::shell
