/*
 * Replays transcripts against a real module and reports the first difference in each. runScenarios
 * hands each file to runFile, which decodes and parses it, opens a fresh session and feeds the
 * steps to a non-interactive Shell while the console captures what is printed. Captured text and
 * expected text are both compared as lists of lines, and escapes are put back only for showing a
 * mismatch. The current directory belongs to the whole process, so files run one after another.
 */
#include "host/shell/scenario.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/session.h"
#include "host/shell/script_text.h"
#include "host/shell/shell.h"
#include "host/shell/shell_paths.h"

namespace tabulo::shell {
namespace {

namespace fs = std::filesystem;

// Restores the current directory when the scope ends.
class DirectoryScope {
 public:
  // The old directory is saved before the change; if changing fails, the constructor throws and
  // there is nothing to restore.
  explicit DirectoryScope(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~DirectoryScope() {
    std::error_code ignored;
    // The error_code form is used because a destructor must not throw, so a failed restore is
    // ignored.
    fs::current_path(previous_, ignored);
  }
  DirectoryScope(const DirectoryScope&) = delete;
  DirectoryScope& operator=(const DirectoryScope&) = delete;

 private:
  fs::path previous_;
};

// A final newline adds no line of its own: "5" and "5\n" both give one line, while "5\n\n" gives
// "5" and an empty line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Lines appear as they would be written in a scenario file, so actual output can be pasted in once
// the indent is removed.
std::string shown(const std::vector<std::string>& lines) {
  if (lines.empty()) return "    (nothing)\n";
  std::string out;
  for (const std::string& line : lines) {
    out += "    |";
    if (!line.empty()) out += ' ' + escapeExpected(line);
    out += '\n';
  }
  return out;
}

struct FileOutcome {
  bool passed = false;
  size_t steps = 0;
  std::string detail;  // why it failed
};

// Any early return leaves passed false and puts the reason in detail.
FileOutcome runFile(const std::string& path, const std::string& modulePath) {
  FileOutcome outcome;
  std::ifstream file(pathFromUtf8(path), std::ios::binary);
  if (!file) {
    outcome.detail = "cannot read the file";
    return outcome;
  }
  std::stringstream text;
  text << file.rdbuf();
  std::vector<ScenarioStep> steps;
  std::string error;
  if (!parseScenario(decodeScript(text.str()), &steps, &error)) {
    outcome.detail = error;
    return outcome;
  }
  outcome.steps = steps.size();

  host::Session session;
  // The module is opened before the directory changes, so a relative modulePath still refers to
  // the folder the program was started in.
  if (!session.open(modulePath, &error)) {
    outcome.detail = error;
    return outcome;
  }
  // Declared after the session and before the shell, so on leaving, the shell is destroyed first,
  // then the old directory comes back, then the session closes.
  DirectoryScope directory(fs::absolute(pathFromUtf8(path)).parent_path());
  Console console;
  Shell shell(session, console, ShellSettings{});
  for (const ScenarioStep& step : steps) {
    // Each step has its own capture, so output is charged to the step during which it was printed.
    console.beginCapture();
    const bool goOn = shell.runLine(step.input);
    const std::vector<std::string> actual = linesOf(console.endCapture());
    if (actual != step.expected) {
      outcome.detail = "line " + std::to_string(step.line) + ": > " + step.input +
                       "\n  expected:\n" + shown(step.expected) + "  actual:\n" + shown(actual);
      return outcome;
    }
    // Tested after the comparison, so the step that ends the shell must still print what was
    // expected. Steps after it are not run, and the file can pass.
    if (!goOn) break;
  }
  console.beginCapture();
  // finish() waits for pending calls and prints their events; anything captured here belongs to no
  // step.
  shell.finish();
  const std::vector<std::string> left = linesOf(console.endCapture());
  if (!left.empty()) {
    outcome.detail = "output no step expected, at the end (add a .wait step):\n" + shown(left);
    return outcome;
  }
  outcome.passed = true;
  return outcome;
}

}  // namespace

std::string unescapeExpected(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Other backslashes stay as they are, including one at the end of the text: "\d" remains two
    // characters.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == '\\')) {
      out += text[i + 1] == 't' ? '\t' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string escapeExpected(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The look-ahead reads the original text, not the output, so in "C:\data\tables" only the
    // second backslash is doubled.
    const char c = text[i];
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == '\\')) {
      out += "\\\\";  // only where it would be read as an escape
    } else {
      out += c;
    }
  }
  return out;
}

bool parseScenario(const std::string& text, std::vector<ScenarioStep>* steps, std::string* error) {
  steps->clear();
  int number = 0;
  for (std::string line : linesOf(text)) {
    ++number;
    // Files saved with CRLF would otherwise carry a carriage return into commands and expected
    // output.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    // Comments may be indented, but the step and output marks below must stand in the first
    // column.
    if (first == std::string::npos || line[first] == '#') continue;
    if (line[0] == '>') {
      ScenarioStep step;
      step.line = number;
      // Only one space after the mark is dropped; further ones belong to the text. A lone ">"
      // gives an empty input.
      step.input = line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1);
      steps->push_back(std::move(step));
    } else if (line[0] == '|') {
      if (steps->empty()) {
        *error = "line " + std::to_string(number) + ": expected output before the first step";
        return false;
      }
      steps->back().expected.push_back(
          unescapeExpected(line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1)));
    } else {
      *error = "line " + std::to_string(number) +
               ": a line must start with '>' (a step), '|' (its output) or '#'";
      return false;
    }
  }
  return true;
}

int runScenarios(const std::vector<std::string>& files, const std::string& modulePath,
                 Console& console) {
  int passed = 0;
  int failed = 0;
  for (const std::string& path : files) {
    const FileOutcome outcome = runFile(path, modulePath);
    if (outcome.passed) {
      ++passed;
      console.out("ok    " + path + " (" + std::to_string(outcome.steps) + " steps)\n");
    } else {
      ++failed;
      std::string detail = outcome.detail;
      // Details that end in a listing already have a newline, and the report adds its own.
      if (!detail.empty() && detail.back() == '\n') detail.pop_back();
      console.out("FAIL  " + path + ": " + detail + "\n");
    }
  }
  console.out(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n");
  return failed;
}

}  // namespace tabulo::shell
