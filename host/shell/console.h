// Console: where the shell's output goes.
//
// Results go to standard output, messages (errors, notes) to standard error;
// both are flushed after each write so that they interleave in the order the
// shell wrote them. A scenario run captures both into one buffer instead.
// A status line (the working indicator) can be drawn on standard error; any
// other output clears it first.
//
// Thread safety: every member may be called from any thread (host events are
// printed from the window's thread). hold() keeps other writers out while a
// caller writes several pieces that belong together.
#ifndef TABULO_HOST_SHELL_CONSOLE_H_
#define TABULO_HOST_SHELL_CONSOLE_H_

#include <mutex>
#include <string>
#include <string_view>

namespace tabulo::shell {

class Console {
 public:
  void out(std::string_view text);
  void err(std::string_view text);

  // Draws or replaces the status line; clearStatus removes it.
  void status(std::string_view text);
  void clearStatus();

  void beginCapture();
  // Ends the capture and returns what was written since it began.
  std::string endCapture();

  std::unique_lock<std::recursive_mutex> hold() {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }

 private:
  void write(std::string_view text, bool toError);

  std::recursive_mutex mutex_;
  // Guarded by mutex_.
  bool capturing_ = false;
  std::string captured_;
  bool statusShown_ = false;
};

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_CONSOLE_H_
