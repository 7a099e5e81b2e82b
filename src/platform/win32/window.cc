// Windows windows: real HWNDs, WM_COPYDATA and the GetWindow walk.
//
// A MessageWindow owns a thread that creates the window and runs its message
// loop, so that its handler runs on the window's own thread and a sender in
// any other thread of the process is served while the creator goes on.
#include "platform/window.h"

#include "platform/module_entry.h"
#include "platform/thread.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace tabulo::platform {
namespace {

// The copy-data record crosses to other processes of either width as the
// system lays it out: a pointer-sized tag, a 32-bit size, a data pointer.
static_assert(sizeof(COPYDATASTRUCT) == 3 * sizeof(void*));
static_assert(offsetof(COPYDATASTRUCT, dwData) == 0);
static_assert(offsetof(COPYDATASTRUCT, cbData) == sizeof(void*));
static_assert(offsetof(COPYDATASTRUCT, lpData) == 2 * sizeof(void*));
static_assert(sizeof(WindowHandle) == sizeof(HWND));

HWND windowsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle windowsHandle(HWND hwnd) { return reinterpret_cast<WindowHandle>(hwnd); }

struct WindowsWindowState {
  std::string className;
  std::string title;
  HWND parent = nullptr;
  MessageWindow::Handler handler = nullptr;
  void* context = nullptr;
  HANDLE ready = nullptr;
  HANDLE thread = nullptr;
  HWND hwnd = nullptr;
  DWORD error = 0;  // why CreateWindowEx failed
  // A top-level or message-only window: its thread's loop ends with it.
  bool ownsLoop() const { return parent == nullptr || parent == HWND_MESSAGE; }
};

// The error of the last window creation that failed; 0 after a success.
std::atomic<DWORD> gLastWindowError{0};


LRESULT CALLBACK windowsProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<WindowsWindowState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (message == WM_COPYDATA && state != nullptr && state->handler != nullptr) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    state->handler(state->context, data->dwData, data->lpData, data->cbData);
    return TRUE;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY && state != nullptr && state->ownsLoop()) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

DWORD WINAPI windowsWindowThread(LPVOID raw) {
  auto* state = static_cast<WindowsWindowState*>(raw);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = windowsProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = state->className.c_str();
  RegisterClassA(&windowClass);  // fails harmlessly when already registered
  const bool child = !state->ownsLoop();
  const DWORD style = child ? WS_CHILD : state->parent == HWND_MESSAGE ? 0 : WS_OVERLAPPEDWINDOW;
  state->hwnd = CreateWindowExA(0, state->className.c_str(), state->title.c_str(), style, 0, 0,
                                child ? 10 : 200, child ? 10 : 100, state->parent, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (state->hwnd != nullptr) {
    SetWindowLongPtrA(state->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  } else {
    state->error = GetLastError();
  }
  SetEvent(state->ready);
  if (state->hwnd == nullptr) return 1;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (!IsWindow(state->hwnd)) break;
  }
  return 0;
}

std::string windowsCut(const char* text, int length) {
  return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace

bool sendCopyData(WindowHandle window, uintptr_t tag, const void* bytes, uint32_t size) {
  COPYDATASTRUCT data;
  data.dwData = static_cast<ULONG_PTR>(tag);
  data.cbData = size;
  data.lpData = const_cast<void*>(bytes);
  if (insideLoaderDetach()) {
    // The receiving thread may itself be waiting for the loader lock.
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutA(windowsHwnd(window), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                               SMTO_BLOCK | SMTO_ABORTIFHUNG, 1000, &ignored) != 0;
  }
  SendMessageA(windowsHwnd(window), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return true;
}

std::string windowLayerProblem() {
  const DWORD error = gLastWindowError.load();
  if (error == 0) return std::string();
  const std::string text = errorText(error);
  return "CreateWindowEx failed with error " + std::to_string(error) + (text.empty() ? "" : ": " + text);
}

void serviceIncomingSends() {
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

WindowHandle firstTopLevelWindow() { return windowsHandle(GetWindow(GetDesktopWindow(), GW_CHILD)); }
WindowHandle firstChildWindow(WindowHandle parent) {
  return windowsHandle(GetWindow(windowsHwnd(parent), GW_CHILD));
}
WindowHandle nextSiblingWindow(WindowHandle window) {
  return windowsHandle(GetWindow(windowsHwnd(window), GW_HWNDNEXT));
}

std::vector<WindowHandle> childWindows(WindowHandle parent) {
  std::vector<WindowHandle> children;
  if (parent == kMessageOnlyParent) {
    for (HWND window = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); window != nullptr;
         window = FindWindowExA(HWND_MESSAGE, window, nullptr, nullptr)) {
      children.push_back(windowsHandle(window));
    }
    return children;
  }
  for (WindowHandle window = parent == 0 ? firstTopLevelWindow() : firstChildWindow(parent);
       window != 0; window = nextSiblingWindow(window)) {
    children.push_back(window);
  }
  return children;
}

std::string windowClassName(WindowHandle window) {
  char buffer[261];
  return windowsCut(buffer, GetClassNameA(windowsHwnd(window), buffer, sizeof(buffer)));
}

std::string windowTitle(WindowHandle window) {
  char buffer[261];
  return windowsCut(buffer, GetWindowTextA(windowsHwnd(window), buffer, sizeof(buffer)));
}

MessageWindow::~MessageWindow() { destroy(); }

bool MessageWindow::create(const std::string& className, const std::string& title,
                           WindowHandle parent, Handler handler, void* context) {
  destroy();
  auto* state = new WindowsWindowState;
  state->className = className;
  state->title = title;
  state->parent = windowsHwnd(parent);
  state->handler = handler;
  state->context = context;
  state->ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  state->thread = CreateThread(nullptr, 0, windowsWindowThread, state, 0, nullptr);
  if (state->thread == nullptr) {
    CloseHandle(state->ready);
    delete state;
    return false;
  }
  WaitForSingleObject(state->ready, INFINITE);
  gLastWindowError.store(state->hwnd == nullptr ? (state->error != 0 ? state->error : ERROR_GEN_FAILURE) : 0);
  if (state->hwnd == nullptr) {
    WaitForSingleObject(state->thread, INFINITE);
    CloseHandle(state->thread);
    CloseHandle(state->ready);
    delete state;
    return false;
  }
  state_ = state;
  handle_ = windowsHandle(state->hwnd);
  return true;
}

void MessageWindow::destroy() {
  auto* state = static_cast<WindowsWindowState*>(state_);
  if (state == nullptr) return;
  PostMessageA(state->hwnd, WM_CLOSE, 0, 0);
  if (!state->ownsLoop()) {
    // A child shares its parent's thread only if created there; ours has its
    // own loop, which ends once the window is gone.
    PostThreadMessageA(GetThreadId(state->thread), WM_QUIT, 0, 0);
  }
  WaitForSingleObject(state->thread, INFINITE);
  CloseHandle(state->thread);
  CloseHandle(state->ready);
  delete state;
  state_ = nullptr;
  handle_ = 0;
}

}  // namespace tabulo::platform
