// Shell: the interpreter behind tabulo-shell.
//
// It runs statements, one at a time: a request to the plugin
// ([ALIAS.]COMMAND ..., see request_parser.h) or a dot command (.help, .use,
// ...; see help_text.cc for the list). Requests go out synchronously, or
// asynchronously after ".async on"; the results come back as values and are
// printed:
//  - a synchronous call prints its outputs (one output: its value alone;
//    several: "target: value" each), then "error CODE: MESSAGE" for a
//    non-zero code, the message taken from the manifest;
//  - on a terminal the rows of results and browse show as an aligned table;
//  - an asynchronous call gets the targets rc#N and NAME#N (N counts the
//    asynchronous calls of the session) unless the request names its own;
//    its events print as "target: value", a return code with its message.
//    Interactively they print as they arrive; in scripts they print at .wait
//    and at the end, so that a script's output does not depend on timing.
//
// The shell starts with the alias "t" loaded and current.
//
// Thread safety: one thread runs statements; host events may be printed
// from the event window's thread (interactive sessions only).
#ifndef TABULO_HOST_SHELL_SHELL_H_
#define TABULO_HOST_SHELL_SHELL_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "host/session.h"
#include "host/shell/console.h"
#include "host/shell/line_splitter.h"
#include "host/shell/request_parser.h"
#include "host/shell/terminal.h"

namespace tabulo::shell {

struct ShellSettings {
  bool tables = false;       // aligned tables for rows (a terminal, not --raw)
  bool interactive = false;  // events print as they arrive
  bool progress = false;     // the working indicator (standard error is a terminal)
  bool bail = false;         // stop at the first failure
  int width = 80;            // columns for tables and help
};

class Shell {
 public:
  Shell(host::Session& session, Console& console, ShellSettings settings);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Runs the statements of one input line. False when the shell should
  // stop: after .quit, or under --bail after a failure.
  bool runLine(const std::string& line);
  // Loads a table file into the alias "t" and says what it holds.
  bool openTable(const std::string& path);
  // Waits for the asynchronous calls still running and prints their events.
  void finish();

  // Where the statements now run come from (a script file and its line),
  // named in every error; an empty file for the terminal or -c.
  void setSource(const std::string& file, int line) {
    sourceFile_ = file;
    sourceLine_ = line;
  }

  // While a person types a line, events that arrive wait for the line
  // editor to print them above the line (printArrivedEvents) instead of
  // being written into it.
  void setTyping(bool typing) { typing_.store(typing); }
  void printArrivedEvents() { printEvents(); }

  bool quitRequested() const { return quit_; }
  // Statements that failed: a non-zero code, or one the shell refused.
  int failures() const { return failures_.load(); }
  // Asynchronous calls whose return code never arrived.
  int lostReturnCodes() const { return lostReturnCodes_.load(); }
  std::string prompt() const;
  Completions complete(const std::string& before, const std::string& word);

 private:
  bool runStatement(const std::string& statement);
  bool runMeta(const std::vector<Word>& words);
  bool runRequest(const std::vector<Word>& words);
  bool runSynchronous(ParsedRequest& parsed);
  bool runAsynchronous(ParsedRequest& parsed);
  bool waitForPending();
  // A synchronous call that Ctrl-C can stop waiting for (interactive
  // sessions): false when it was interrupted; the call then goes on in the
  // plugin on a thread of its own, and its result is dropped.
  bool callInterruptibly(const host::Request& request, host::CallResult* result);
  // Waits for the calls that Ctrl-C left running (the module must not be
  // unloaded under them).
  void joinAbandonedCalls();

  void printOutputs(const ParsedRequest& parsed, const host::CallResult& result);
  bool printRows(const ParsedRequest& parsed, const host::Text& rows);
  void printEvents();
  void printError(int32_t code);
  bool fail(const std::string& message);
  void printElapsed(double milliseconds);

  // What completes a file path: monikers that begin with the word; inside a
  // moniker's folder, its files; else file names (Completions::fileNames).
  Completions pathCompletions(const std::string& word) const;
  bool showProperties();
  bool useAlias(const std::string& alias);
  host::Text syncOutput(const host::Text& alias, const char16_t* command);
  // Plugin text as printed: control characters made visible on a terminal
  // (tables on), byte-exact otherwise.
  // Writes a single output and a line end, as shown() shows it.
  // False when Ctrl-C stopped it (interactive sessions).
  bool printLong(const host::Text& text);
  bool printInPieces(const std::string& text);
  // Takes a Ctrl-C that came while output was printed, and says so.
  bool outputInterrupted();
  std::string shown(const host::Text& text) const;
  void describeTable(const host::Text& alias);
  // What the shell learns from a request that succeeded: the table, the
  // criteria and the row limit of its alias, for .show.
  void remember(const ParsedRequest& parsed);
  // A load that failed leaves the alias without a table.
  void forgetTable(const host::Text& alias);
  bool showState();
  // Where an error happened: "FILE:LINE: " for a script, else "".
  std::string errorPlace() const;
  // Why the file of a load that failed with 5 could not be read.
  std::string unreadableReason(const ParsedRequest& parsed) const;

  host::Session& session_;
  Console& console_;
  const ShellSettings settings_;

  // Used by the statement thread only.
  std::string alias_ = "t";
  bool async_ = false;
  bool timer_ = false;
  bool echo_ = false;
  bool quit_ = false;
  uint64_t asyncCalls_ = 0;
  std::vector<host::PendingCall> pending_;
  // Calls Ctrl-C stopped waiting for; `running` turns false when one ends.
  struct AbandonedCall {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> running;
  };
  std::vector<AbandonedCall> abandoned_;
  std::vector<std::pair<std::string, std::string>> monikers_;
  std::string sourceFile_;
  int sourceLine_ = 0;
  std::string statement_;  // the statement running now

  // What .show tells of each alias (canonical name): since its last load or
  // reset.
  struct AliasState {
    std::string table;
    std::vector<std::string> criteria;
    std::string maxRows = "100";
  };
  std::map<host::Text, AliasState> state_;

  std::atomic<int> failures_{0};
  std::atomic<int> lostReturnCodes_{0};
  std::atomic<bool> typing_{false};

  // Guarded by eventsMutex_: which events are printed, and which targets
  // are return targets (printed with their code's message).
  std::mutex eventsMutex_;
  uint64_t printed_ = 0;
  std::set<host::Text> returnTargets_;
};

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_SHELL_H_
