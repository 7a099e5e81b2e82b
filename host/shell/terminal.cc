// The one file of the shell with system headers: terminal queries, and
// libedit when the build found it (TABULO_HAVE_LIBEDIT).
#include "host/shell/terminal.h"

#include "host/shell/script_text.h"
#include "host/shell/shell_paths.h"
#include "host/utf8_text.h"
#include "platform/code_page.h"

#if defined(_WIN32)
#include "host/shell/windows_console_reader.h"
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#if TABULO_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace tabulo::shell {

bool isTerminal(StandardStream stream) {
  const int fd = stream == StandardStream::input ? 0 : stream == StandardStream::output ? 1 : 2;
#if defined(_WIN32)
  return _isatty(fd) != 0;
#else
  return isatty(fd) != 0;
#endif
}

int terminalWidth() {
#if !defined(_WIN32)
  winsize size;
  if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  if (const char* columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return 80;
}

#if defined(_WIN32)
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

}  // namespace
#endif

void writeStandard(StandardStream stream, std::string_view text) {
  std::FILE* file = stream == StandardStream::error ? stderr : stdout;
#if defined(_WIN32)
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
#endif
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

std::string homeFolder() {
#if defined(_WIN32)
  std::string home = windowsEnvironment(L"HOME");
  return home.empty() ? windowsEnvironment(L"USERPROFILE") : home;
#else
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::string(home) : std::string();
#endif
}

std::string tableCharset(std::string* unknownSetting) {
  unknownSetting->clear();
#if defined(_WIN32)
  return "ANSI code page " + std::to_string(GetACP());
#else
  const char* setting = std::getenv("TABULO_CODEPAGE");
  if (setting == nullptr || *setting == '\0') return "UTF-8";
  if (!tabulo::platform::narrowCharsetAccepted(setting)) {
    // Shown as far as a name goes, and only as printable ASCII.
    constexpr size_t kShownBytes = 40;
    const std::string name(setting);
    for (size_t i = 0; i < name.size() && i < kShownBytes; ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      *unknownSetting += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    if (name.size() > kShownBytes) *unknownSetting += "...";
    return "UTF-8";
  }
  return setting;
#endif
}

namespace {

std::atomic<bool> gInterrupted{false};

#if defined(_WIN32)
BOOL WINAPI onConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  gInterrupted.store(true);
  if (inputIsConsole()) wakeConsoleRead();
  return TRUE;
}
#else
void onInterrupt(int) { gInterrupted.store(true); }
#endif

}  // namespace

void catchInterrupts() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read in progress returns at once
  sigaction(SIGINT, &action, nullptr);
#endif
}

bool takeInterrupt() { return gInterrupted.exchange(false); }

bool interruptPending() { return gInterrupted.load(); }

bool readPlainLine(std::string* line) {
#if defined(_WIN32)
  if (inputIsConsole()) {
    for (;;) {
      const ConsoleRead read = readConsoleLine(std::string(), line, nullptr);
      if (read == ConsoleRead::line) return true;
      if (read == ConsoleRead::ended) return false;
      takeInterrupt();
    }
  }
#endif
  if (!std::getline(std::cin, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  *line = decodeScript(*line);
  return true;
}

#if TABULO_HAVE_LIBEDIT

namespace {

Completer gCompleter;
Completions gCandidates;
std::function<void()> gPrintBackground;
std::atomic<bool> gBackgroundWaiting{false};

char* nextCandidate(const char*, int state) {
  static size_t index;
  if (state == 0) index = 0;
  if (index >= gCandidates.words.size()) return nullptr;
  return strdup(gCandidates.words[index++].c_str());
}

char** completeWord(const char* word, int start, int) {
  rl_attempted_completion_over = 1;
  if (!gCompleter) return nullptr;
  const std::string before(rl_line_buffer, static_cast<size_t>(start));
  gCandidates = gCompleter(before, word);
  if (gCandidates.fileNames) {
    for (std::string& name : fileNamesStartingWith(word)) gCandidates.words.push_back(std::move(name));
  }
  if (gCandidates.words.empty()) return nullptr;
  // A parameter name ends in '=' and a folder in '/': what follows comes
  // without a blank.
  const bool open = gCandidates.words.size() == 1 && !gCandidates.words[0].empty() &&
                    (gCandidates.words[0].back() == '=' || gCandidates.words[0].back() == '/');
  rl_completion_append_character = open ? '\0' : ' ';
  return rl_completion_matches(word, nextCandidate);
}

// The editor's input: one byte at a time, as its own reader does, but
// Ctrl-C ends the line at once (the editor's own reader keeps reading). The
// wait is in short steps, so a Ctrl-C that came between two reads counts too.
int readKey(FILE*) {
  for (;;) {
    if (gInterrupted.load()) return EOF;
    if (gBackgroundWaiting.exchange(false) && gPrintBackground) {
      // Above the input line: clear it, print, then draw prompt and line
      // again as they were.
      std::fputs("\r\x1b[K", stdout);
      std::fflush(stdout);
      gPrintBackground();
      rl_forced_update_display();
    }
    pollfd input{0, POLLIN, 0};
    const int ready = poll(&input, 1, 100);
    if (ready < 0 && errno != EINTR) return EOF;
    if (ready <= 0) continue;
    unsigned char key;
    const ssize_t got = read(0, &key, 1);
    if (got == 1) return key;
    if (got < 0 && errno == EINTR) continue;
    return EOF;
  }
}

}  // namespace

LineEditor::LineEditor(const std::string& historyFile, Completer completer,
                       std::function<void()> printBackground)
    : historyFile_(historyFile) {
  gCompleter = std::move(completer);
  gPrintBackground = std::move(printBackground);
  rl_readline_name = "tabulo-shell";
  rl_attempted_completion_function = completeWord;
  rl_getc_function = readKey;
  // Words end at blanks and at ';'; '=' and '.' stay inside a word, so
  // that "fieldList=Ti" and "books.res" complete as one.
  static char breaks[] = " \t\n;";
  rl_basic_word_break_characters = breaks;
  rl_completer_word_break_characters = breaks;
  using_history();
  stifle_history(1000);
  if (!historyFile_.empty()) read_history(historyFile_.c_str());
}

LineEditor::~LineEditor() {
  if (!historyFile_.empty()) write_history(historyFile_.c_str());
  gCompleter = nullptr;
  gPrintBackground = nullptr;
}

bool LineEditor::readLine(const std::string& prompt, std::string* line) {
  takeInterrupt();  // a Ctrl-C before the prompt showed belongs to nothing
  char* text = readline(prompt.c_str());
  if (takeInterrupt()) {
    // Ctrl-C: the line typed so far is dropped, and a new one begins.
    std::free(text);
    std::fputs("^C\n", stdout);
    std::fflush(stdout);
    line->clear();
    return true;
  }
  if (text == nullptr) return false;
  *line = text;
  std::free(text);
  if (line->find_first_not_of(" \t") != std::string::npos) add_history(line->c_str());
  return true;
}

bool LineEditor::editing() { return true; }

void LineEditor::notifyBackgroundOutput() { gBackgroundWaiting.store(true); }

#else  // no libedit: plain input; on Windows the console's own editing

namespace {
Completer gConsoleCompleter;  // used by the reading thread only
}  // namespace

LineEditor::LineEditor(const std::string& historyFile, Completer completer, std::function<void()>)
    : historyFile_(historyFile) {
  gConsoleCompleter = std::move(completer);
}

LineEditor::~LineEditor() { gConsoleCompleter = nullptr; }

bool LineEditor::readLine(const std::string& prompt, std::string* line) {
  takeInterrupt();  // a Ctrl-C before the prompt showed belongs to nothing
  writeStandard(StandardStream::output, prompt);
#if defined(_WIN32)
  if (inputIsConsole()) {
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
#endif
  return readPlainLine(line);
}

bool LineEditor::editing() { return false; }

void LineEditor::notifyBackgroundOutput() {}

#endif

}  // namespace tabulo::shell
