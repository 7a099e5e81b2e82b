// Windows and copy-data messages.
//
// Windows: real top-level and child windows; sendCopyData is SendMessageA
// with WM_COPYDATA; the listing walks GetWindow from the desktop window.
//
// POSIX: our own window layer (docs/posix-windows.md). A window is an
// endpoint with a positive 32-bit handle, a class name, a title and a parent,
// living in a per-user directory that only its owner may enter. Sending is
// synchronous: it returns after the receiving window's handler has handled
// the message. A handle that names no live window fails at once and quietly.
//
// Every function here may be called from any thread.
#ifndef TABULO_PLATFORM_WINDOW_H_
#define TABULO_PLATFORM_WINDOW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tabulo::platform {

// Sends a WM_COPYDATA message (dwData = `tag`, the bytes) to `window` and
// waits until it has been handled. Returns false when it could not be
// delivered; callers ignore the result, as they do for SendMessageA.
// POSIX keeps one 5-second deadline for the whole message: a receiver that
// has not taken all of it by then never handles it, and the send returns
// false; one that has taken it handles it, and the send returns true at
// the latest at the deadline, even while the handler still runs. The
// receiving window must run as the same user, or nothing is sent.
// Windows gives up (1 second) only while the module is being unloaded under
// the loader lock, where a blocked send could never be answered.
bool sendCopyData(WindowHandle window, uintptr_t tag, const void* bytes, uint32_t size);

// Why no window can be created, found or sent to, for a message to the
// user: on POSIX each window directory that was refused, one line each
// ("PATH: what stands there"); on Windows why the last window this process
// tried to create could not be (the system's error text). Empty when the
// layer works.
std::string windowLayerProblem();

// The top-level windows in the platform's order, and a window's children.
// Each returns 0 at the end.
// Handles, now, the messages that other threads are sending to windows of
// the calling thread (Windows), so that a sender waiting on this thread can
// finish while it does something else than run its message loop. Nothing
// on POSIX, where every window serves itself.
void serviceIncomingSends();

WindowHandle firstTopLevelWindow();
WindowHandle firstChildWindow(WindowHandle parent);
WindowHandle nextSiblingWindow(WindowHandle window);
// The windows whose parent is `parent` (0: the top-level windows), in the
// order of the walk above, from one pass: on POSIX each step of that walk
// lists the directory again, this lists it once.
std::vector<WindowHandle> childWindows(WindowHandle parent);

// Class name and title in the narrow charset, cut to 260 bytes as the
// platform's 261-byte buffers cut them. Empty for a window that is gone.
std::string windowClassName(WindowHandle window);
std::string windowTitle(WindowHandle window);

// The parent that makes a message-only window: on Windows it is never
// shown and needs no desktop, so it works in a service, a scheduled task or
// a session without a display; it is not among the top-level windows, but
// childWindows(kMessageOnlyParent) lists it. On POSIX every window is
// message-only in that sense: this parent makes a top-level window.
constexpr WindowHandle kMessageOnlyParent = -3;

// A window created by this process that receives copy-data messages. The
// handler runs on the window's own thread, one message at a time, and the
// sender waits until it returns. Used by hosts, the trace monitor and tests.
class MessageWindow {
 public:
  using Handler = void (*)(void* context, uintptr_t tag, const void* bytes, uint32_t size);

  MessageWindow() = default;
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Creates the window; `parent` 0 makes a top-level window.
  bool create(const std::string& className, const std::string& title, WindowHandle parent,
              Handler handler, void* context);
  // Removes the window; waits until its handler no longer runs.
  void destroy();
  WindowHandle handle() const { return handle_; }

 private:
  WindowHandle handle_ = 0;
  void* state_ = nullptr;  // backend state, owned
};

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_WINDOW_H_
