#include "host/shell/windows/console_reader.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "host/shell/interrupts.h"
#include "host/utf8_text.h"

namespace tabulo::shell {
namespace {

constexpr wchar_t kCtrlC = 0x03;
constexpr wchar_t kCtrlZ = 0x1A;
constexpr DWORD kBufferUnits = 8192;

// True while a read waits for the console (set by the reading thread, read
// by the Ctrl-C handler's thread).
std::atomic<bool> gReading{false};

std::wstring windowsWide(const std::string& utf8) {
  const host::Text text = host::fromUtf8(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string windowsUtf8(const std::wstring& wide) {
  return host::toUtf8(host::Text(wide.begin(), wide.end()));
}

void windowsWrite(const std::wstring& text) {
  DWORD written = 0;
  WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                &written, nullptr);
}

// The longest beginning that all candidates share.
std::string windowsCommonStart(const std::vector<std::string>& words) {
  std::string common = words.front();
  for (const std::string& word : words) {
    size_t n = 0;
    while (n < common.size() && n < word.size() && common[n] == word[n]) ++n;
    common.resize(n);
  }
  return common;
}

// The line with the word before its end completed, as far as the
// candidates agree; with nothing to add, the candidates are listed below
// the line and prompt and line drawn again.
std::wstring windowsComplete(const std::wstring& typed, const std::string& prompt,
                             const Completer& completer) {
  const size_t start = typed.find_last_of(L" \t;") == std::wstring::npos
                           ? 0
                           : typed.find_last_of(L" \t;") + 1;
  const std::string before = windowsUtf8(typed.substr(0, start));
  const std::string word = windowsUtf8(typed.substr(start));
  const Completions found = completer(before, word);
  if (found.words.empty()) return typed;
  std::string completed = windowsCommonStart(found.words);
  if (found.words.size() == 1 && completed.back() != '=' && completed.back() != '/') completed += ' ';
  if (completed.size() > word.size()) {
    const std::wstring added = windowsWide(completed.substr(word.size()));
    windowsWrite(added);
    return typed + added;
  }
  std::string list = "\r\n";
  for (const std::string& candidate : found.words) list += candidate + "  ";
  windowsWrite(windowsWide(list + "\r\n" + prompt) + typed);
  return typed;
}

}  // namespace

void wakeConsoleRead() {
  if (!gReading.load()) return;  // no read to end: nothing typed for later
  INPUT_RECORD keys[2] = {};
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), keys, 2, &written);
}

bool inputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

ConsoleRead readConsoleLine(const std::string& prompt, std::string* line,
                            const Completer* completer) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring typed;  // what stands on the line already (after a completion)
  std::vector<wchar_t> buffer(kBufferUnits);
  ConsoleRead outcome = ConsoleRead::ended;
  for (;;) {
    std::copy(typed.begin(), typed.end(), buffer.begin());
    CONSOLE_READCONSOLE_CONTROL control{};
    control.nLength = sizeof(control);
    control.nInitialChars = static_cast<ULONG>(typed.size());
    control.dwCtrlWakeupMask = (1u << kCtrlC) | (completer != nullptr ? (1u << L'\t') : 0u);
    DWORD got = 0;
    gReading.store(true);
    const BOOL read = ReadConsoleW(input, buffer.data(), kBufferUnits - 1, &got, &control);
    const bool aborted = read == 0 && GetLastError() == ERROR_OPERATION_ABORTED;
    gReading.store(false);
    // The console's Ctrl-C event reaches the handler on a thread of its
    // own, and may end the read empty: give it a moment to arrive.
    for (int i = 0; i < 20 && (read == 0 || got == 0) && !interruptPending(); ++i) Sleep(10);
    if (interruptPending()) {
      // Drops the key that woke the read, and what was typed after Ctrl-C.
      FlushConsoleInputBuffer(input);
      outcome = ConsoleRead::interrupted;
      break;
    }
    if (read == 0 && !aborted) break;  // the console is gone
    if (aborted || got == 0) {
      // Only a Ctrl-C (or Ctrl-Break) ends a console read early or with
      // nothing in it; its event may still be on its way, and then wakes
      // the next read.
      outcome = ConsoleRead::interrupted;
      break;
    }
    std::wstring text(buffer.data(), got);
    const size_t wake = text.find_first_of(std::wstring{kCtrlC, L'\t'});
    if (wake != std::wstring::npos && text[wake] == kCtrlC) {
      outcome = ConsoleRead::interrupted;
      break;
    }
    if (wake != std::wstring::npos) {  // Tab, with the cursor at `wake`
      typed = windowsComplete(text.substr(0, wake), prompt, *completer);
      continue;
    }
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    if (text.size() == 1 && text[0] == kCtrlZ) break;  // Ctrl-Z, Enter: the end
    *line = windowsUtf8(text);
    outcome = ConsoleRead::line;
    break;
  }
  return outcome;
}

}  // namespace tabulo::shell
