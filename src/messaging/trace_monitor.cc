#include "messaging/trace_monitor.h"

#include <atomic>

#include "codec/encoded_list.h"
#include "messaging/copy_data_queue.h"
#include "platform/window.h"

namespace tabulo {
namespace {

bool isMonitorChild(platform::WindowHandle child) {
  WideString className(platform::windowClassName(child).c_str());
  className.trim();
  if (className.compare(WideString(kMonitorChildClass)) != 0) return false;
  WideString title(platform::windowTitle(child).c_str());
  title.trim();
  return title.compare(WideString(kMonitorChildTitle)) == 0;
}

bool isMonitorFrame(platform::WindowHandle window, const WideString& wanted) {
  WideString className(platform::windowClassName(window).c_str());
  className.trim();
  className.toUpper();
  return className.indexOf(wanted) >= 0;
}

// The monitor last found; 0 when none was. Read and written without a lock:
// a stale value is checked before use, and a lost update only costs a search.
std::atomic<platform::WindowHandle> gKnownMonitor{0};

}  // namespace

platform::WindowHandle findMonitor() {
  const platform::WindowHandle host = hostWindow();
  const WideString wanted(kMonitorClassPart);
  // The top-level windows first, then the message-only ones (Windows: a
  // monitor that runs where no desktop is).
  for (const platform::WindowHandle parent : {platform::WindowHandle{0}, platform::kMessageOnlyParent}) {
    for (const platform::WindowHandle window : platform::childWindows(parent)) {
      if (window == host || !isMonitorFrame(window, wanted)) continue;
      for (const platform::WindowHandle child : platform::childWindows(window)) {
        if (isMonitorChild(child)) return window;
      }
    }
  }
  return 0;
}

platform::WindowHandle currentMonitor() {
  const platform::WindowHandle known = gKnownMonitor.load(std::memory_order_relaxed);
  if (known != 0 && known != hostWindow() && isMonitorFrame(known, WideString(kMonitorClassPart))) {
    return known;
  }
  const platform::WindowHandle found = findMonitor();
  gKnownMonitor.store(found, std::memory_order_relaxed);
  return found;
}

void sendTrace(const WideString& line, const WideString& colour) {
  const platform::WindowHandle monitor = currentMonitor();
  if (monitor == 0) return;
  const WideString payload = colour.isEmpty()
                                 ? encodeList({WideString(u"Text"), line})
                                 : encodeList({WideString(u"Text"), line, WideString(u"Color"), colour});
  post(kTraceTag, monitor, payload, nullptr);
}

void traceLine(const char16_t* formatText, std::initializer_list<FormatArgument> arguments) {
  // A diagnostic line never fails the work that writes it.
  try {
    WideString line;
    line.format(formatText, arguments);
    sendTrace(line, WideString());
  } catch (...) {
  }
}

}  // namespace tabulo
