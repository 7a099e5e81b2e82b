// Scenario files: transcripts of shell sessions that tabulo-shell --check
// replays and compares.
//
//   # A comment. Blank lines are ignored.
//   > t.load data/books.tsv          a step: one line as typed at the prompt
//   > rowCount
//   | 5                              the output the step above must print
//   > results 0 2 Title,Price
//   | War and Peace\t12.50           \t stands for a TAB, \\ for a backslash
//   | The Hobbit\t9.99
//   > browse count=0
//   | error 4: Bad browse range.  The start parameter must be ...
//   > results
//   |                                an empty line ("|" alone works too)
//
// A step passes when everything it prints (results, error messages, events
// that .wait prints) equals its "|" lines exactly, in order; a step without
// "|" lines must print nothing. Output is the shell's raw form (no tables,
// no timing), so a scenario reads the same on every terminal and platform.
//
// Each file runs in a session of its own: the module is loaded afresh, the
// alias t is loaded and current, and the current directory is the file's
// folder, so table paths are relative to the scenario. A file stops at its
// first failing step. Asynchronous events still unprinted at the end fail
// the file.
#ifndef TABULO_HOST_SHELL_SCENARIO_H_
#define TABULO_HOST_SHELL_SCENARIO_H_

#include <string>
#include <vector>

#include "host/shell/console.h"

namespace tabulo::shell {

struct ScenarioStep {
  int line = 0;                       // of the "> " line, from 1
  std::string input;
  std::vector<std::string> expected;  // escapes already undone
};

// False with "line N: ..." in *error for a line that is none of the above.
bool parseScenario(const std::string& text, std::vector<ScenarioStep>* steps, std::string* error);

// The expected text of a "|" line: \t is a TAB, \\ a backslash.
std::string unescapeExpected(const std::string& text);
// A printed line as a "|" line shows it.
std::string escapeExpected(const std::string& text);

// Runs the files against the module at `modulePath`; prints one line per
// file (and the difference for a failure), then "N passed, N failed".
// Returns the number of files that failed.
int runScenarios(const std::vector<std::string>& files, const std::string& modulePath,
                 Console& console);

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_SCENARIO_H_
