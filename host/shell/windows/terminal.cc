// The terminal on Windows: the console, read with ReadConsoleW
// (console_reader.cc) and written with WriteConsoleW, and redirected
// streams as UTF-8 bytes; the console's Ctrl-C event.
#include "host/shell/terminal.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/shell/script_text.h"
#include "host/shell/windows/console_reader.h"
#include "host/utf8_text.h"

namespace tabulo::shell {
namespace {

HANDLE windowsHandleOf(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::input    ? STD_INPUT_HANDLE
                      : stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                         : STD_ERROR_HANDLE);
}

// True for a console; an output console is switched, once, to reading the
// terminal sequences the shell writes (clearing a status line).
bool windowsIsConsole(HANDLE handle) {
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) == 0) return false;
  static std::atomic<bool> prepared{false};
  if (handle != windowsHandleOf(StandardStream::input) && !prepared.exchange(true)) {
    SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  return true;
}

std::string windowsEnvironment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  if (value == nullptr) return std::string();
  const std::wstring_view wide(value);
  return host::toUtf8(host::Text(wide.begin(), wide.end()));
}

BOOL WINAPI windowsOnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  raiseInterrupt();
  if (inputIsConsole()) wakeConsoleRead();
  return TRUE;
}

// The completer of the one line editor, for the reading thread.
Completer gConsoleCompleter;

}  // namespace

bool isTerminal(StandardStream stream) {
  const int fd = stream == StandardStream::input ? 0 : stream == StandardStream::output ? 1 : 2;
  return _isatty(fd) != 0;
}

int terminalWidth() {
  if (const char* columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return 80;
}

void writeStandard(StandardStream stream, std::string_view text) {
  std::FILE* file = stream == StandardStream::error ? stderr : stdout;
  const HANDLE handle = windowsHandleOf(stream);
  if (windowsIsConsole(handle)) {
    std::fflush(file);
    const host::Text wide = host::fromUtf8(text);
    // In pieces: a console refuses very large writes.
    constexpr size_t kPiece = 8192;
    for (size_t at = 0; at < wide.size(); at += kPiece) {
      const size_t count = std::min(kPiece, wide.size() - at);
      DWORD written = 0;
      WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(wide.data() + at),
                    static_cast<DWORD>(count), &written, nullptr);
    }
    return;
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

std::string homeFolder() {
  std::string home = windowsEnvironment(L"HOME");
  return home.empty() ? windowsEnvironment(L"USERPROFILE") : home;
}

std::string tableCharset(std::string* unknownSetting) {
  unknownSetting->clear();
  return "ANSI code page " + std::to_string(GetACP());
}

void catchInterrupts() { SetConsoleCtrlHandler(windowsOnConsoleControl, TRUE); }

bool readPlainLine(std::string* line) {
  if (inputIsConsole()) {
    for (;;) {
      const ConsoleRead read = readConsoleLine(std::string(), line, nullptr);
      if (read == ConsoleRead::line) return true;
      if (read == ConsoleRead::ended) return false;
      takeInterrupt();
    }
  }
  if (!std::getline(std::cin, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  *line = decodeScript(*line);
  return true;
}

// The console's own line editing (its keys and the session's history), and
// Tab completion by the console reader; no history across sessions.
LineEditor::LineEditor(const std::string& historyFile, Completer completer, std::function<void()>)
    : historyFile_(historyFile) {
  gConsoleCompleter = std::move(completer);
}

LineEditor::~LineEditor() { gConsoleCompleter = nullptr; }

bool LineEditor::readLine(const std::string& prompt, std::string* line) {
  takeInterrupt();  // a Ctrl-C before the prompt showed belongs to nothing
  writeStandard(StandardStream::output, prompt);
  if (!inputIsConsole()) return readPlainLine(line);
  const ConsoleRead read =
      readConsoleLine(prompt, line, gConsoleCompleter ? &gConsoleCompleter : nullptr);
  if (read == ConsoleRead::ended) return false;
  if (read == ConsoleRead::interrupted) {
    // Ctrl-C: the line typed so far is dropped, and a new one begins.
    takeInterrupt();
    writeStandard(StandardStream::output, "^C\n");
    line->clear();
  }
  return true;
}

bool LineEditor::editing() { return false; }

void LineEditor::notifyBackgroundOutput() {}

}  // namespace tabulo::shell
