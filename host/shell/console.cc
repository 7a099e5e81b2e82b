/*
 * Sends text either to a capture buffer or to the standard streams, erasing a drawn status line
 * before other output. The recursive mutex lets these methods call each other, and lets a thread
 * that has hold() keep writing.
 */
#include "host/shell/console.h"

#include "host/shell/terminal.h"

namespace tabulo::shell {

void Console::out(std::string_view text) { write(text, false); }

void Console::err(std::string_view text) { write(text, true); }

void Console::write(std::string_view text, bool toError) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (capturing_) {
    captured_.append(text);
    return;
  }
  clearStatus();
  writeStandard(toError ? StandardStream::error : StandardStream::output, text);
}

void Console::status(std::string_view text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (capturing_) return;
  // Carriage return, text, then erase to the end of the line, so a shorter status leaves nothing
  // of a longer one.
  std::string line = "\r";
  line.append(text);
  line += "\x1b[K";
  writeStandard(StandardStream::error, line);
  statusShown_ = true;
}

void Console::clearStatus() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!statusShown_) return;
  writeStandard(StandardStream::error, "\r\x1b[K");
  statusShown_ = false;
}

void Console::beginCapture() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  capturing_ = true;
  // Drops leftovers, since endCapture() moves the buffer out.
  captured_.clear();
}

std::string Console::endCapture() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  capturing_ = false;
  return std::move(captured_);
}

}  // namespace tabulo::shell
