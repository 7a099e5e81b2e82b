// tabulo-trace: the trace monitor. It opens the monitor's windows and prints
// every trace line the module sends, with a timestamp, until it is stopped
// (Ctrl-C, SIGTERM) or its window is closed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include "codec/encoded_list.h"
#include "foundation/wide_string.h"
#include "messaging/copy_data_queue.h"
#include "messaging/trace_monitor.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) { gStop.store(true); }

// The text as it may go to a terminal: control characters (C0, DEL, C1)
// and the backslash become escapes, so a sender can neither move the cursor
// nor send commands to the terminal, nor make one escape look like another.
std::string printable(const tabulo::WideString& text) {
  tabulo::WideString shown;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t unit = text.buffer()[i];
    if (unit == u'\\') {
      shown.append(u"\\\\");
    } else if (unit < 0x20 || unit == 0x7F || (unit >= 0x80 && unit <= 0x9F)) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\x%02X", static_cast<unsigned>(unit));
      shown.appendNarrow(escape);
    } else {
      shown.append(&unit, 1);
    }
  }
  return shown.narrow();
}

void printLine(void*, uintptr_t, const void* bytes, uint32_t size) {
  const auto* units = static_cast<const char16_t*>(bytes);
  const int32_t count = static_cast<int32_t>(size / 2);
  const tabulo::WideString body(units, count);
  const tabulo::WideString tag(tabulo::kTraceTag);
  if (count < tag.length() || body.left(tag.length()).compare(tag) != 0) return;
  tabulo::DecodedList list;
  tabulo::decodeList(units, count, tag.length(), &list);
  tabulo::WideString line;
  tabulo::WideString colour;
  // Only the elements the message holds: a declared count past them adds
  // empty names, which name nothing, however large it is.
  const auto held = static_cast<int64_t>(list.texts.size());
  for (int64_t i = 0; i < held; i += 2) {
    const tabulo::WideString& name = list.texts[static_cast<size_t>(i)];
    if (name.compare(u"Text") == 0) line = list.at(i + 1);
    if (name.compare(u"Color") == 0) colour = list.at(i + 1);
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%H:%M:%S", std::localtime(&seconds));
  if (colour.isEmpty()) {
    std::printf("%s.%03d  %s\n", stamp, millis, printable(line).c_str());
  } else {
    std::printf("%s.%03d  [%s] %s\n", stamp, millis, printable(colour).c_str(),
                printable(line).c_str());
  }
  std::fflush(stdout);
}

// Each line of `text` indented by two blanks.
[[maybe_unused]] std::string indented(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    out += "  " + text.substr(start, end - start) + (end < text.size() ? "\n" : "");
    start = end + 1;
  }
  return out;
}

}  // namespace

constexpr const char* kUsage =
    "usage: tabulo-trace [--help | --version]\n"
    "\n"
    "The trace monitor: while it runs, every Tabulo module of this user prints its\n"
    "diagnostic lines here, each with a timestamp. It takes no arguments; stop it\n"
    "with Ctrl-C.\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("tabulo-trace %s\n", TABULO_VERSION);
      return 0;
    }
    std::fprintf(stderr, "tabulo-trace: unknown argument %s\n\n%s", arg.c_str(), kUsage);
    return 2;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  tabulo::platform::MessageWindow monitor;
  // A top-level window, as monitors are; where none can be made (no
  // desktop: a service, a session without a display) a message-only one,
  // which the modules look for too.
  if (!monitor.create("ThunderRT6FormDC", "Tabulo trace", 0, printLine, nullptr) &&
      !monitor.create("ThunderRT6FormDC", "Tabulo trace", tabulo::platform::kMessageOnlyParent,
                      printLine, nullptr)) {
    const std::string why = tabulo::platform::windowLayerProblem();
#if defined(_WIN32)
    std::fprintf(stderr,
                 "tabulo-trace: cannot open the monitor window%s%s\n"
                 "  Run it as the user, and in the session, of the program that loads the module.\n",
                 why.empty() ? "" : ": ", why.c_str());
#else
    std::fprintf(stderr, "tabulo-trace: cannot open the monitor window%s%s\n",
                 why.empty() ? "" : "; every place for it was refused:\n", indented(why).c_str());
#endif
    return 1;
  }
  tabulo::platform::MessageWindow marker;
  if (!marker.create(tabulo::kMonitorChildClass, tabulo::kMonitorChildTitle, monitor.handle(),
                     nullptr, nullptr)) {
    std::fprintf(stderr, "tabulo-trace: cannot open the monitor's child window\n");
    return 1;
  }
  std::printf("tabulo-trace: listening (window %lld)\n", static_cast<long long>(monitor.handle()));
  std::fflush(stdout);
  while (!gStop.load()) {
    tabulo::platform::sleepMilliseconds(50);
    if (tabulo::platform::windowClassName(monitor.handle()).empty()) break;  // closed
  }
  marker.destroy();
  monitor.destroy();
  return 0;
}
