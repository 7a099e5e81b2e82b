#include "host/shell/console.h"

#include <cstdio>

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
  std::FILE* stream = toError ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void Console::status(std::string_view text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (capturing_) return;
  std::string line = "\r";
  line.append(text);
  line += "\x1b[K";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  statusShown_ = true;
}

void Console::clearStatus() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!statusShown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  statusShown_ = false;
}

void Console::beginCapture() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  capturing_ = true;
  captured_.clear();
}

std::string Console::endCapture() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  capturing_ = false;
  return std::move(captured_);
}

}  // namespace tabulo::shell
