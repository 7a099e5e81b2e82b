// Reading a line from a Windows console, for the shell's prompt; part of
// the terminal's Windows implementation (windows/terminal.cc).
//
// The read is the console's own line input (ReadConsoleW), so its editing
// keys and its history of the session (arrow keys, F7 for the list) work as
// in any console program; the text comes as UTF-16, never through the ANSI
// code page. A Ctrl-C drops the line: the console's Ctrl-C event (the
// terminal's handler raises the flag of interrupts.h and ends the read with
// wakeConsoleRead) or the key itself, which the read's wake-up mask lets
// end the read. Tab, also in the mask, completes the word before the cursor
// and lets the read go on. The header holds no system header; the file
// behind it does.
#ifndef TABULO_HOST_SHELL_WINDOWS_CONSOLE_READER_H_
#define TABULO_HOST_SHELL_WINDOWS_CONSOLE_READER_H_

#include <string>

#include "host/shell/completion.h"

namespace tabulo::shell {

enum class ConsoleRead { line, interrupted, ended };

// From the Ctrl-C handler: ends a read in progress (a console may let the
// read go on after its Ctrl-C event) by typing Enter into the console.
void wakeConsoleRead();

// Standard input is a console.
bool inputIsConsole();

// Reads one line, without its line end, as UTF-8. `prompt` is what stands
// before the line on the screen (drawn again after a list of completions);
// `completer` may be null: Tab is then an ordinary key.
ConsoleRead readConsoleLine(const std::string& prompt, std::string* line,
                            const Completer* completer);

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_WINDOWS_CONSOLE_READER_H_
