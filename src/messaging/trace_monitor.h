// Trace lines for a separate trace monitor program.
//
// The monitor is a top-level window (or, on Windows, a message-only one,
// looked for after them) whose class name contains
// "THUNDERRT6FORMDC" after trimming and upper-casing, with a direct child of
// class "ThunderRT6PictureBoxDC" titled "6E9283A435E84D2093E7A75619154548",
// both trimmed and compared exactly; the host window is passed over. Once
// found, it is kept while a window of that class stands under its handle,
// so a line costs one class-name query; only when it goes (or none was
// found) does a line search the top-level windows again, in one listing.
// When one is found the line is queued for it through the CopyDataQueue;
// otherwise it is dropped.
#ifndef TABULO_MESSAGING_TRACE_MONITOR_H_
#define TABULO_MESSAGING_TRACE_MONITOR_H_

#include <initializer_list>

#include "foundation/wide_string.h"
#include "platform/platform.h"

namespace tabulo {

inline constexpr const char* kMonitorClassPart = "THUNDERRT6FORMDC";
inline constexpr const char* kMonitorChildClass = "ThunderRT6PictureBoxDC";
inline constexpr const char* kMonitorChildTitle = "6E9283A435E84D2093E7A75619154548";

// The first monitor window in the platform's order, or 0: a new search.
platform::WindowHandle findMonitor();

// The monitor kept from an earlier line while it still stands, else
// findMonitor()'s answer (kept for the next line).
platform::WindowHandle currentMonitor();

// Queues ("Text", line) — or ("Text", line, "Color", colour) when a colour
// is given — for the monitor, if one runs.
void sendTrace(const WideString& line, const WideString& colour);

// Never throws: a line that cannot be made or queued is dropped.
void traceLine(const char16_t* formatText, std::initializer_list<FormatArgument> arguments);

}  // namespace tabulo

#endif  // TABULO_MESSAGING_TRACE_MONITOR_H_
