#include "messaging/trace_monitor.h"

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

}  // namespace

platform::WindowHandle findMonitor() {
  const platform::WindowHandle host = hostWindow();
  const WideString wanted(kMonitorClassPart);
  for (platform::WindowHandle window = platform::firstTopLevelWindow(); window != 0;
       window = platform::nextSiblingWindow(window)) {
    WideString className(platform::windowClassName(window).c_str());
    className.trim();
    className.toUpper();
    if (className.indexOf(wanted) < 0 || window == host) continue;
    for (platform::WindowHandle child = platform::firstChildWindow(window); child != 0;
         child = platform::nextSiblingWindow(child)) {
      if (isMonitorChild(child)) return window;
    }
  }
  return 0;
}

void sendTrace(const WideString& line, const WideString& colour) {
  const platform::WindowHandle monitor = findMonitor();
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
