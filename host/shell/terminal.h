// The terminal: is a stream a terminal, how wide is it, writing to it, and
// reading lines with editing, history and completion.
//
// Text in and out is UTF-8 on every platform. On Windows a console is read
// with ReadConsoleW and written with WriteConsoleW, so that its text never
// passes through the ANSI code page; redirected streams carry UTF-8 bytes.
//
// This header is the contract, in our own names; the build compiles one of
// its two implementations, posix/terminal.cc (terminal queries, signals,
// libedit where the build found it, plain line input otherwise) or
// windows/terminal.cc (the console, with windows/console_reader.cc as its
// line reader). Those files are the only ones of the shell that see system
// headers.
#ifndef TABULO_HOST_SHELL_TERMINAL_H_
#define TABULO_HOST_SHELL_TERMINAL_H_

#include <functional>
#include <string>
#include <string_view>

#include "host/shell/completion.h"
#include "host/shell/interrupts.h"

namespace tabulo::shell {

enum class StandardStream { input, output, error };

bool isTerminal(StandardStream stream);
// Columns of the terminal on standard output; 80 when unknown.
int terminalWidth();

// Writes UTF-8 text to standard output or error and flushes it.
void writeStandard(StandardStream stream, std::string_view text);

// The user's home folder as UTF-8 (HOME; on Windows USERPROFILE when HOME is
// not set); empty when unknown.
std::string homeFolder();
// The charset in which the plugin reads table files without a mark, as the
// shell can tell from outside it: on Windows "ANSI code page N"; on POSIX
// "UTF-8", or the charset that TABULO_CODEPAGE names. `unknownSetting`
// gets TABULO_CODEPAGE when the plugin refuses it (a charset iconv does not
// know, or one that does not keep ASCII as single bytes: the plugin then
// reads UTF-8), cut to 40 bytes and with anything but printable ASCII shown
// as '?'; else the empty text.
std::string tableCharset(std::string* unknownSetting);

// Whether '\' separates folders in a path, as '/' does (Windows).
#if defined(_WIN32)
inline constexpr bool kBackslashSeparates = true;
#else
inline constexpr bool kBackslashSeparates = false;
#endif

// One interactive reader per process (libedit keeps global state).
class LineEditor {
 public:
  // `historyFile` may be empty: no history kept across sessions.
  // `printBackground` prints what arrived while a line was being typed (the
  // events of asynchronous requests); it runs on the reading thread, above
  // the input line, which is then drawn again as it was.
  LineEditor(const std::string& historyFile, Completer completer,
             std::function<void()> printBackground = nullptr);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Shows the prompt and reads one line. False at the end of input; a
  // Ctrl-C clears the line and reads a new one.
  bool readLine(const std::string& prompt, std::string* line);
  // True when editing, history and completion are available.
  static bool editing();
  // From any thread: there is background output for printBackground.
  static void notifyBackgroundOutput();

 private:
  std::string historyFile_;
};

// The plain reader for scripts: one line from standard input, without its
// line end, decoded as script text (script_text.h); on a Windows console,
// the line as typed.
bool readPlainLine(std::string* line);

// Ctrl-C in an interactive session: once catchInterrupts() has run, Ctrl-C
// (SIGINT on POSIX, the console's Ctrl-C event on Windows) no longer ends
// the process but raises the flag of interrupts.h, which the shell takes at
// the prompt (the line is cleared) and while it waits for a request (it
// stops waiting).
void catchInterrupts();

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_TERMINAL_H_
